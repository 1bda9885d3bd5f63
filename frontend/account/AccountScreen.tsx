// Holding screen until this screen is built.
export default function AccountScreen() {
  return <div role="main">AccountScreen is being built.</div>;
}
