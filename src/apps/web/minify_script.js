// node minify_script.js IN OUT: a script of the page (or a module's JavaScript) made smaller with
// terser (Debian's node-terser): no comments or indentation, and the local names shortened.
// Nothing else is rewritten (no compression of the code itself), and the names a script shares
// with the others (its top level) and every property keep their spelling.
'use strict';
const fs = require('fs');
const {minify} = require('terser');

const [input, output] = process.argv.slice(2);
minify(fs.readFileSync(input, 'utf8'), {
  ecma: 2020,
  compress: false,
  mangle: true,
  format: {comments: false},
}).then((result) => fs.writeFileSync(output, result.code + '\n'), (error) => {
  console.error(`${input}: ${error.message}`);
  process.exitCode = 1;
});
