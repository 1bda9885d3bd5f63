export { PipSubmittedScreen as default } from "../journey/SubmittedScreen";
