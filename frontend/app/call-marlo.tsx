export { default } from "../journey/CallMarloScreen";
