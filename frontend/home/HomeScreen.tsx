// Holding screen until this screen is built.
export default function HomeScreen() {
  return <div role="main">HomeScreen is being built.</div>;
}
