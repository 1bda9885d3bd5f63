// Holding screen until this screen is built.
export default function TourScreen() {
  return <div role="main">TourScreen is being built.</div>;
}
