export { default } from "../journey/PipScreen";
