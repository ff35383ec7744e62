// Parts of the page kept gzip-compressed in base64 (the WebAssembly modules, the maker's script),
// each in an element of its own: inflated by the browser's DecompressionStream when needed.
'use strict';

async function retraceUnpack(id) {
  const text = document.getElementById(id).textContent.trim();
  const packed = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  const stream = new Blob([packed]).stream().pipeThrough(new DecompressionStream('gzip'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}
