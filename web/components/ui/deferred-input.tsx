import { deferredModule } from "../../routing/deferredModule";
import { afterFirstScreen } from "../../splash/splashFade";

// `Input` for the frame and the first screen, where a field shows only after a
// click (renaming) or on a later screen (the header's search): its code arrives
// right after the first screen, and a field asked for before that shows once it has.

const inputs = deferredModule(() => import("./input"));
afterFirstScreen(inputs.load);

export function Input(props: Parameters<typeof import("./input").Input>[0]) {
  const loaded = inputs.useLoaded();
  if (!loaded) {
    void inputs.load();
    return null;
  }
  return <loaded.Input {...props} />;
}
