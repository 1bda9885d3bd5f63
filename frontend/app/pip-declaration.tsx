export { PipDeclarationScreen as default } from "../journey/DeclarationScreen";
