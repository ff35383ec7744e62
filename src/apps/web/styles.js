// The page's look, from the style rules in the data block before this script: a constructed
// sheet, which a host's Content-Security-Policy allows where it refuses a <style> (a style-src
// without 'unsafe-inline'); run in the head, so nothing is drawn without it.
'use strict';

(() => {
  const rules = document.getElementById('retrace-style').textContent;
  try {
    const sheet = new CSSStyleSheet();
    sheet.replaceSync(rules);
    document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
  } catch (e) {
    // No constructed sheets (an older browser): a <style>, which such a browser takes.
    const style = document.createElement('style');
    style.textContent = rules;
    document.head.appendChild(style);
  }
})();
