export { default } from "../journey/DevScreen";
