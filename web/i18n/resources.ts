export { COMPILED_COMMON_KEYS } from "./compiledTexts";

/** The texts compiled into the bundle, picked from the translation files by the build. */
export const compiledResources = __BREVALON_COMPILED_TEXTS__;
