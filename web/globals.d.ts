declare const __BREVALON_BACKEND_URL__: string;
declare const __BREVALON_VERSION__: string;
declare const __BREVALON_COMPILED_TEXTS__: import("./i18n/compiledTexts").CompiledTexts;
