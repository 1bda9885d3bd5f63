export { default } from "../journey/RegisterDwpScreen";
