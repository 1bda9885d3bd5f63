export { default } from "../home/TourScreen";
