// Lint of the web interface: the rules that catch real faults (hooks, promises
// left floating, types), not formatting. Run by scripts/test.sh (npm run lint:web).
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

export default tseslint.config(
  { ignores: ["web/dist/**"] },
  {
    files: ["web/**/*.{ts,tsx}"],
    extends: [js.configs.recommended, ...tseslint.configs.recommended, reactHooks.configs.flat["recommended-latest"]],
    languageOptions: {
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
    },
    linterOptions: { reportUnusedDisableDirectives: "error" },
    rules: {
      "react-hooks/exhaustive-deps": "error",
      // Loading state from the outside world in an effect is how these screens work.
      "react-hooks/set-state-in-effect": "off",
      "prefer-const": "off",
      "@typescript-eslint/no-floating-promises": "error",
      "@typescript-eslint/no-misused-promises": ["error", { checksVoidReturn: { attributes: false } }],
      "@typescript-eslint/await-thenable": "error",
      "@typescript-eslint/switch-exhaustiveness-check": ["error", { considerDefaultExhaustiveForUnions: true }],
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_", caughtErrors: "none" }],
      "no-restricted-syntax": [
        "error",
        {
          selector: "JSXOpeningElement[name.name='select']",
          message: "Use NativeSelect (components/ui/native-select): the web view draws a bare select in its light toolkit look.",
        },
        {
          selector: "Literal[value=/backdrop-(blur|filter)/], TemplateElement[value.raw=/backdrop-(blur|filter)/]",
          message: "The desktop web view draws backdrop filters in software, so every frame under one is slow.",
        },
        {
          selector:
            "JSXAttribute[name.name='aria-label'] > Literal, JSXAttribute[name.name='aria-label'] > JSXExpressionContainer > :matches(Literal, TemplateLiteral), JSXOpeningElement[name.name=/^[a-z]/] > JSXAttribute[name.name='title'] > Literal",
          message: "Labels and titles come from the translation files (t(...)), so they follow the interface's language.",
        },
      ],
    },
  },
  {
    files: ["web/components/ui/native-select.tsx"],
    rules: { "no-restricted-syntax": "off" },
  },
  {
    // Fakes of the shell take whatever the code under test sends.
    files: ["web/**/*.test.{ts,tsx}", "web/**/*.test-helper.ts"],
    rules: { "@typescript-eslint/no-explicit-any": "off" },
  },
);
