import { FormWindowView } from "../engine/FormWindowView";
import { DossierScreen, type FormViewProps } from "../journey/DossierScreen";

/** The online form in the desktop shell's window `form`, driven through the form view. */
function WindowFormView({ webView, uri, injectedJavaScript, formEvents }: FormViewProps) {
  return (
    <FormWindowView
      ref={webView}
      source={{ uri }}
      injectedJavaScript={injectedJavaScript}
      style={{ flex: 1 }}
      onLoadStart={formEvents.onLoadStart}
      onLoadEnd={formEvents.onLoadEnd}
      onMessage={formEvents.onMessage}
      onWindowClosed={formEvents.onWindowClosed}
    />
  );
}

export default function PipFormScreen() {
  return <DossierScreen FormView={WindowFormView} />;
}
