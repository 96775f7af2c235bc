import { Placeholder } from "../pages/Placeholder";

export function OverlayEditor() {
  return <Placeholder ns="common" titleKey="overlayEditor" />;
}
