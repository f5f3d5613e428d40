// The page's script held to eslint's recommended rules, as the browser
// runs it. CommonJS, so that its packages are found through NODE_PATH
// where the page's build installed them, outside the source tree.
const js = require("@eslint/js");
const globals = require("globals");

module.exports = [
  js.configs.recommended,
  {
    files: ["page/**/*.js"],
    languageOptions: {
      sourceType: "module",
      // The program's loader (kalvora.js) makes Module the page's global.
      globals: { ...globals.browser, Module: "readonly" },
    },
  },
  {
    // The sound's renderer runs in the audio thread, with none of the page's globals.
    files: ["page/**/*.worklet.js"],
    languageOptions: { globals: { ...globals.audioWorklet } },
  },
  {
    files: ["eslint.config.cjs"],
    languageOptions: { sourceType: "commonjs", globals: globals.node },
  },
];
