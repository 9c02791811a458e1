import "./placeholder-screens.css";

// Screens whose features are still to come. Each one holds its route so that the guards and
// redirects around it already work.
function PlaceholderScreen({ title }: { title: string }) {
  return (
    <main className="vn-placeholder-screen">
      <h1>{title}</h1>
    </main>
  );
}

export const HomeRedirect = () => <PlaceholderScreen title="Home" />;
export const WorkspaceRoute = () => <PlaceholderScreen title="Workspace" />;
