// The page as a maker: an intro dropped on it or opened with its buttons (its source files, a
// folder of them, or a .intro) is checked and put together by retrace-make's own code, compiled
// into a WebAssembly module of its own (web_maker.cpp) that the page carries gzip-compressed and
// loads only then. A folder or a .intro is a whole intro; files alone replace the matching parts
// of the intro that is playing (the built-in one's, whose sources the module carries, where the
// page has no sources of it). The problems are shown as retrace-make words them; a good intro
// goes to the page (onIntro) and can be taken away as one HTML file: this page with the intro's
// bytes in its marked place and its title as the page's.
//
// This script runs before any other script of the page but packed.js, so the page's text up to here is still as
// it came: it is kept for the download, whose rest is the page's later scripts (never changed).
'use strict';

class RetraceMaker {
  constructor() {
    const own = document.currentScript;
    const html = document.documentElement.outerHTML;
    this.head = html.slice(0, html.lastIndexOf(own.outerHTML) + own.outerHTML.length);
    this.script = own;
    const place = document.getElementById('retrace-intro');
    this.introBase64 = place ? place.textContent.trim() : '';
    // The place's opening tag as the page has it (retrace-make finds it once in the page, so it is
    // not spelled out here).
    this.introOpen = place ? place.outerHTML.slice(0, place.outerHTML.indexOf('>') + 1) : '';
    this.title = '';
    if (this.introBase64) {
      this.title = RetraceMaker.titleOf(Uint8Array.from(atob(this.introBase64).slice(0, 64),
                                                        (c) => c.charCodeAt(0)));
    }
    this.module = null;
    this.onIntro = null;
    this.busy = false;
    // The sources of the intro that is playing (retrace-make's name -> bytes), and whose they are;
    // null: the built-in intro's, read from the module when first needed.
    this.sources = null;
    this.sourcesOf = '';
    // From the start, so that a file dropped early does not take the browser away from the page.
    this.buildPanel();
    document.addEventListener('dragover', (e) => {
      e.preventDefault();
      e.dataTransfer.dropEffect = 'copy';
    });
    document.addEventListener('drop', (e) => {
      e.preventDefault();
      if (!this.onIntro) {
        this.tell('error', ['the page is still starting; drop the intro again in a moment']);
        return;
      }
      // The drop's items can be read only while its event lasts.
      this.take(RetraceMaker.dropped(e.dataTransfer))
          .catch((error) => this.tell('error', [String(error.message || error)]));
    });
  }

  // Takes drops on the page from now on; `onIntro(bytes)` shows a checked .intro (a promise).
  listen(onIntro) {
    this.onIntro = onIntro;
    // The pickers from now on: on a page that cannot start (a host refusing its WebAssembly, an
    // old browser) they would be buttons that do nothing.
    for (const button of this.pickers) button.hidden = false;
    this.showDownload();
  }

  // The panel's look is in the page's own style sheet (a host's policy may refuse new ones).
  buildPanel() {
    const panel = document.createElement('div');
    panel.id = 'maker';
    panel.className = 'quiet';
    panel.innerHTML = '<div id="maker-box" hidden><p id="maker-title"></p><pre id="maker-lines">' +
        '</pre></div><button id="maker-open" aria-describedby="maker-hint">Open intro files' +
        '\u2026</button> <button id="maker-folder" aria-describedby="maker-hint" hidden>Open a ' +
        'folder\u2026</button> <button id="maker-download" hidden>Download this intro</button> ' +
        '<button id="maker-dos" hidden>Download as a DOS program</button><span id="maker-hint">' +
        'or drop them here (a file replaces its part of the intro playing)</span>' +
        '<input id="maker-files" type="file" multiple hidden tabindex="-1">' +
        '<input id="maker-folder-files" type="file" hidden tabindex="-1">';
    // The page starts the show on a click; the panel's clicks are its own.
    panel.addEventListener('click', (e) => e.stopPropagation());
    panel.addEventListener('keydown', (e) => e.stopPropagation());
    document.body.appendChild(panel);
    this.panel = panel;
    panel.querySelector('#maker-box').addEventListener('click', () => this.tell('', []));
    panel.querySelector('#maker-download').addEventListener('click', () => this.download());
    // The file pickers: several files, or a folder where the browser can pick one.
    const files = panel.querySelector('#maker-files');
    const folder = panel.querySelector('#maker-folder-files');
    const picked = (input, whole) => {
      const list = Array.from(input.files, (file) => ({name: file.name, file,
                                                       path: file.webkitRelativePath || ''}));
      input.value = '';
      if (!this.onIntro) {
        this.tell('error', ['the page is still starting; open the intro again in a moment']);
        return;
      }
      // A folder's own files only (not those of folders inside it), as retrace-make reads it.
      const own = whole ? list.filter((f) => f.path.split('/').length <= 2) : list;
      this.take({files: own, folders: [], whole})
          .catch((error) => this.tell('error', [String(error.message || error)]));
    };
    files.addEventListener('change', () => picked(files, false));
    const open = panel.querySelector('#maker-open');
    open.hidden = true;
    open.addEventListener('click', () => files.click());
    this.pickers = [open];
    if ('webkitdirectory' in folder) {
      folder.webkitdirectory = true;
      folder.addEventListener('change', () => picked(folder, true));
      const button = panel.querySelector('#maker-folder');
      button.addEventListener('click', () => folder.click());
      this.pickers.push(button);
    }
    panel.querySelector('#maker-dos').addEventListener('click', () => {
      this.downloadDos().catch((error) => this.tell('error', [String(error.message || error)]));
    });
  }

  // kind: '' (nothing to say), 'busy', 'error' or 'done'.
  tell(kind, lines) {
    const box = this.panel.querySelector('#maker-box');
    const titles = {
      busy: 'Checking the dropped intro\u2026',
      error: 'This intro cannot be shown (click to close):',
      done: 'The dropped intro (click to close):',
    };
    box.hidden = !kind;
    box.className = kind;
    this.panel.querySelector('#maker-title').textContent = titles[kind] || '';
    this.panel.querySelector('#maker-lines').textContent = lines.join('\n');
    this.panel.className = kind === 'error' || kind === 'busy' ? '' : 'quiet';
    const announce = document.getElementById('announce');
    if (announce && kind) announce.textContent = [titles[kind], ...lines].join(' ');
    if (window.retrace) window.retrace.maker = {state: kind, lines};
  }

  showDownload() {
    this.panel.querySelector('#maker-download').hidden = !this.introBase64;
    // The build's DOS program is in the page where the build could make it.
    const com = document.getElementById('retrace-dos-com');
    this.panel.querySelector('#maker-dos').hidden =
        !this.introBase64 || !com || !com.textContent.trim();
  }

  // What a drop holds, taken while its event lasts: {files: [{name, file}], folders: [entry]}.
  // Files come by getAsFile (or the list of files), which every browser gives a page opened from
  // disk too; only a folder needs its entry.
  static dropped(dataTransfer) {
    const items = Array.from(dataTransfer.items || []).filter((item) => item.kind === 'file');
    if (!items.length) {
      return {files: Array.from(dataTransfer.files, (file) => ({name: file.name, file})),
              folders: []};
    }
    const files = [], folders = [];
    for (const item of items) {
      const entry = item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
      if (entry && entry.isDirectory) {
        folders.push(entry);
        continue;
      }
      const file = item.getAsFile();
      if (file) files.push({name: file.name, file});
    }
    return {files, folders};
  }

  // A dropped folder's own files, each {name, file}. Chromium does not let a page opened from
  // disk (file://) read a dropped folder: then one line says what to do instead.
  static async folderFiles(entry) {
    const out = [];
    try {
      const reader = entry.createReader();
      const fileOf = (inner) => new Promise((resolve, reject) => inner.file(resolve, reject));
      for (;;) {
        const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
        if (!batch.length) break;
        for (const inner of batch) {
          if (inner.isFile) out.push({name: inner.name, file: await fileOf(inner)});
        }
      }
    } catch (error) {
      throw new Error(`${entry.name}: this browser does not let a page opened from disk read a ` +
                      'dropped folder; drop the files in it instead (select them all), or use ' +
                      '"Open a folder\u2026"');
    }
    return out;
  }

  // Which of retrace-make's names each dropped file stands for. A file of that very name is that
  // part, and others of its kind are left alone, as retrace-make leaves them in a folder
  // (notes.txt beside pages.txt); else a file stands for a part by its kind (a .png the picture,
  // a .toml the settings, a .radtext or .rad the tune, a .txt with "font" in its name the font
  // and any other .txt the pages), one file a part. Returns {names, problems, ignored}.
  static sourceNames(files) {
    const names = new Map();  // retrace-make's name -> the dropped file's name
    const problems = [];
    const ignored = [];
    const kinds = [
      ['picture.png', (n) => n.endsWith('.png')],
      ['intro.toml', (n) => n.endsWith('.toml')],
      ['tune.radtext', (n) => n.endsWith('.radtext')],
      ['tune.rad', (n) => n.endsWith('.rad')],
      ['font.txt', (n) => n.endsWith('.txt') && n.includes('font')],
      ['pages.txt', (n) => n.endsWith('.txt')],
    ];
    const exact = new Set(files.map(({name}) => name).filter((n) => kinds.some(([own]) => own === n)));
    for (const {name} of files) {
      const lower = name.toLowerCase();
      if (lower.startsWith('readme')) continue;  // retrace-make --init's notes
      const kind = kinds.find(([own, test]) => lower === own || test(lower));
      if (!kind) continue;
      if (exact.has(kind[0]) && name !== kind[0]) {
        ignored.push(name);
      } else if (names.has(kind[0])) {
        problems.push(`${name}: a second file for ${kind[0]} (the first is ${names.get(kind[0])});` +
                      ' drop only one, or name the one to use ' + kind[0]);
      } else {
        names.set(kind[0], name);
      }
    }
    return {names, problems, ignored};
  }

  // The sources of the intro that is playing, read from the module the first time (the built-in
  // intro's).
  baseSources(m) {
    if (this.sources) return this.sources;
    m.FS.mkdirTree('/builtin');
    if (!m.ccall('maker_builtin', 'number', ['string'], ['/builtin'])) {
      throw new Error('the built-in intro\'s sources could not be written');
    }
    const sources = new Map();
    for (const name of m.FS.readdir('/builtin')) {
      if (name !== '.' && name !== '..') sources.set(name, m.FS.readFile('/builtin/' + name));
    }
    return sources;
  }

  // `drop`: {files, folders, whole}; a folder (or `whole`) is a whole intro.
  async take(drop) {
    if (this.busy) return;
    this.busy = true;
    try {
      this.tell('busy', []);
      const files = [...drop.files];
      for (const folder of drop.folders) files.push(...await RetraceMaker.folderFiles(folder));
      const whole = drop.whole || drop.folders.length > 0;
      const intros = files.filter(({name}) => name.toLowerCase().endsWith('.intro'));
      if (intros.length && intros.length !== files.length || intros.length > 1) {
        this.tell('error', ['drop either one .intro file or an intro\'s source files, not both']);
        return;
      }
      if (!files.length) {
        this.tell('error', ['nothing to read: drop an intro\'s files, its folder or a .intro']);
        return;
      }
      const m = await this.load();
      m.FS.mkdirTree('/intro');
      for (const name of m.FS.readdir('/intro')) {
        if (name !== '.' && name !== '..') m.FS.unlink('/intro/' + name);
      }
      let names = new Map();
      let ignored = [];
      // The intro's sources: the dropped ones over those of the intro playing (none for a whole
      // intro); a tune replaces both of its forms.
      const sources = new Map(intros.length || whole ? [] : this.baseSources(m));
      if (intros.length) {
        names.set('dropped.intro', intros[0].name);
      } else {
        const found = RetraceMaker.sourceNames(files);
        if (found.problems.length) {
          this.tell('error', found.problems);
          return;
        }
        names = found.names;
        ignored = found.ignored;
        if (names.has('tune.radtext') || names.has('tune.rad')) {
          sources.delete('tune.radtext');
          sources.delete('tune.rad');
        }
      }
      const byName = new Map(files.map((f) => [f.name, f.file]));
      for (const [own, dropped] of names) {
        sources.set(own, new Uint8Array(await byName.get(dropped).arrayBuffer()));
      }
      for (const [own, bytes] of sources) m.FS.writeFile('/intro/' + own, bytes);
      const kept = [...sources.keys()].filter((own) => !names.has(own));
      const keptFrom = this.sourcesOf || 'the built-in intro';
      const ok = m.ccall('maker_make', 'number', ['string'], [intros.length ? 'dropped.intro' : '']);
      const lines = m.UTF8ToString(m._maker_messages()).split('\n').filter((l) => l)
          .map((line) => RetraceMaker.inUserNames(line, names, kept, keptFrom));
      if (!ok) {
        this.tell('error', lines);
        return;
      }
      const at = m._maker_intro();
      const bytes = m.HEAPU8.slice(at, at + m._maker_size());
      const problem = await this.onIntro(bytes);
      if (problem) {
        this.tell('error', [problem]);
        return;
      }
      this.introBase64 = RetraceMaker.base64(bytes);
      this.title = RetraceMaker.titleOf(bytes);
      // A .intro has no sources: files dropped after it go with the built-in intro's.
      this.sources = intros.length ? null : sources;
      this.sourcesOf = intros.length ? '' : 'the intro playing before';
      this.showDownload();
      if (kept.length) {
        lines.push(`${kept.join(', ')}: from ${keptFrom}, as the dropped files replace only ` +
                   'their own parts');
      }
      for (const name of ignored) lines.push(`${name}: left alone, as retrace-make leaves it`);
      this.tell(lines.length ? 'done' : '', lines);
    } finally {
      this.busy = false;
    }
  }

  // The intro's title (UTF-8, bytes 20..63 of a .intro).
  static titleOf(bytes) {
    return new TextDecoder().decode(bytes.subarray(20, 64)).replace(/\0+$/, '');
  }

  // The module's messages name its own files (/intro/picture.png); the user's names instead, and
  // for a part that was not dropped whose it is.
  static inUserNames(line, names, kept = [], keptFrom = '') {
    for (const [own, dropped] of names) {
      if (line.startsWith('/intro/' + own)) return dropped + line.slice(7 + own.length);
    }
    for (const own of kept) {
      if (line.startsWith('/intro/' + own)) {
        return `${own} (from ${keptFrom})` + line.slice(7 + own.length);
      }
    }
    return line.replace(/^\/intro\//, '').replace(/^\/intro:/, 'the dropped files:');
  }

  // The maker's module, inflated from the page and compiled the first time it is needed.
  async load() {
    if (this.module) return this.module;
    const [js, wasm] = await Promise.all([retraceUnpack('retrace-maker-js'),
                                     retraceUnpack('retrace-maker-wasm')]);
    // Run as a script of the page's own (as its inline scripts are; no eval), which defines
    // RetraceMakerModule.
    const script = document.createElement('script');
    script.textContent = new TextDecoder().decode(js);
    document.head.appendChild(script);
    script.remove();
    if (typeof RetraceMakerModule !== 'function') throw new Error('the maker\'s script did not run');
    this.module = await RetraceMakerModule({wasmBinary: wasm});
    return this.module;
  }

  static base64(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }

  // This page with the current intro in its marked place: the text as it came up to this script,
  // then the page's later nodes (its scripts, as they stand in the document). What the parser
  // does not keep is put back as page.html writes it (the line break after <html>, boolean
  // attributes without a value, the end), so the result is the page retrace-make writes for the
  // same intro, byte for byte.
  pageText() {
    let rest = '';
    for (let node = this.script.nextSibling; node; node = node.nextSibling) {
      if (node === this.panel) continue;
      if (node.nodeType === Node.ELEMENT_NODE) rest += node.outerHTML;
      else if (node.nodeType === Node.COMMENT_NODE) rest += '<!--' + node.data + '-->';
      else rest += node.textContent;
    }
    const markupEnd = this.head.indexOf('<script', this.head.indexOf('<body'));
    const head = this.head.slice(0, markupEnd).replace(/^(<html[^>]*>)<head>/, '$1\n<head>')
        .replace(/ hidden=""/g, ' hidden') + this.head.slice(markupEnd);
    const at = head.indexOf(this.introOpen) + this.introOpen.length;
    const end = head.indexOf('<\/script>', at);
    // The intro's title as the page's, escaped as retrace-make writes it.
    const title = (this.title || 'Retrace').replace(/&/g, '&amp;').replace(/</g, '&lt;')
        .replace(/>/g, '&gt;');
    const titled = head.slice(0, at).replace(/<title>[^<]*<\/title>/, () => `<title>${title}</title>`);
    return '<!DOCTYPE html>\n' + titled + this.introBase64 + head.slice(end) +
           rest.trimEnd() + '\n</body>\n</html>\n';
  }

  // The intro as a DOS program: the build's RETRACE.COM with the intro in place, as retrace-make
  // writes it (the same code, in the maker's module); a tune too large for a .COM is refused.
  async downloadDos() {
    const m = await this.load();
    m.FS.mkdirTree('/dos');
    m.FS.writeFile('/dos/RETRACE.COM', await retraceUnpack('retrace-dos-com'));
    m.FS.writeFile('/dos/own.intro', Uint8Array.from(atob(this.introBase64), (c) => c.charCodeAt(0)));
    const ok = m.ccall('maker_com', 'number', ['string', 'string'],
                       ['/dos/RETRACE.COM', '/dos/own.intro']);
    if (!ok) {
      this.tell('error', m.UTF8ToString(m._maker_messages()).split('\n').filter((l) => l));
      return;
    }
    const at = m._maker_com_data();
    const bytes = m.HEAPU8.slice(at, at + m._maker_com_size());
    // A DOS name: eight letters or digits at most.
    const name = (document.title || '').toUpperCase().replace(/[^A-Z0-9]+/g, '').slice(0, 8);
    this.save(new Blob([bytes], {type: 'application/octet-stream'}), (name || 'INTRO') + '.COM');
  }

  save(blob, name) {
    const url = URL.createObjectURL(blob);
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  download() {
    // The title in any script; only the characters a file name cannot hold are dropped.
    const title = (document.title || 'intro').replace(/[^\p{L}\p{N} _-]+/gu, '').trim() || 'intro';
    this.save(new Blob([this.pageText()], {type: 'text/html'}), title + '.html');
  }
}

const retraceMaker = new RetraceMaker();
