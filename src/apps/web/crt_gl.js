// The CRT look drawn by WebGL 2: crt_look.js's tables (the same taps, light tables and encoding,
// made by the same code) uploaded as integer textures, and its integer arithmetic done per pixel
// in the fragment shader (integers throughout, the result written as k / 255), so the page shows
// the bytes the CPU draws. The drawing buffer is kept between frames, so only the screen rows and
// columns that depend on a changed pixel are drawn again (a held page: its bars); a frame that
// changes nothing costs nothing.
'use strict';

const RetraceCrtGl = (() => {
  const kWidth = 320, kRows = 200;

  // One triangle over the whole viewport; the scissor picks the part drawn.
  const vertexSource = `#version 300 es
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}`;

  // The textures: `frame` 320 x 200 RGBA8UI; `columns` one a screen column, the first picture
  // column and three weights; `rows` one a screen row, its picture rows (-1: none) and their
  // tables; `light` 256 x tables, a softened value to linear light; `encoded` 256 a row, by
  // light: behind the channel's own stripe, another's. `place`: the picture's left, its bottom in
  // the buffer's rows, its height. `soften`: weights summing to 256, 128 to round.
  const fragmentSource = `#version 300 es
precision highp float;
precision highp int;
precision highp usampler2D;
precision highp isampler2D;
uniform usampler2D frame;
uniform isampler2D columns;
uniform isampler2D rows;
uniform usampler2D light;
uniform usampler2D encoded;
uniform ivec3 place;
out vec4 colour;

uvec3 pixelAt(int x, int row) {
  return texelFetch(frame, ivec2(clamp(x, 0, ${kWidth - 1}), row), 0).rgb;
}

uvec3 soften(int row, ivec4 tap) {
  ivec3 sum = ivec3(128) + tap.y * ivec3(pixelAt(tap.x, row)) +
              tap.z * ivec3(pixelAt(tap.x + 1, row)) + tap.w * ivec3(pixelAt(tap.x + 2, row));
  return uvec3(sum >> 8);
}

uvec3 lightOf(int table, uvec3 v) {
  return uvec3(texelFetch(light, ivec2(int(v.r), table), 0).r,
               texelFetch(light, ivec2(int(v.g), table), 0).r,
               texelFetch(light, ivec2(int(v.b), table), 0).r);
}

uvec2 encode(uint l) {
  return texelFetch(encoded, ivec2(int(l & 255u), int(l >> 8)), 0).rg;
}

void main() {
  int x = int(gl_FragCoord.x) - place.x;
  int y = place.z - 1 - (int(gl_FragCoord.y) - place.y);
  ivec4 r = texelFetch(rows, ivec2(y, 0), 0);
  if (r.x < 0) {
    colour = vec4(0.0, 0.0, 0.0, 1.0);
    return;
  }
  ivec4 tap = texelFetch(columns, ivec2(x, 0), 0);
  uvec3 l = lightOf(r.z, soften(r.x, tap));
  if (r.y >= 0) l += lightOf(r.w, soften(r.y, tap));
  uvec2 er = encode(l.r), eg = encode(l.g), eb = encode(l.b);
  int stripe = x % 3;
  uvec3 v = uvec3(stripe == 0 ? er.x : er.y, stripe == 1 ? eg.x : eg.y, stripe == 2 ? eb.x : eb.y);
  colour = vec4(vec3(v) / 255.0, 1.0);
}`;

  function compile(gl, type, source) {
    const shader = gl.createShader(type);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    return shader;
  }

  class Look {
    // Throws where the context cannot draw it (lost, a shader refused).
    constructor(gl) {
      this.gl = gl;
      const program = gl.createProgram();
      gl.attachShader(program, compile(gl, gl.VERTEX_SHADER, vertexSource));
      gl.attachShader(program, compile(gl, gl.FRAGMENT_SHADER, fragmentSource));
      gl.linkProgram(program);
      if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
        throw new Error('the CRT shader: ' + (gl.getProgramInfoLog(program) || 'not linked'));
      }
      this.program = program;
      gl.useProgram(program);
      this.textures = {};
      ['frame', 'columns', 'rows', 'light', 'encoded'].forEach((name, unit) => {
        const texture = gl.createTexture();
        gl.activeTexture(gl.TEXTURE0 + unit);
        gl.bindTexture(gl.TEXTURE_2D, texture);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
        gl.uniform1i(gl.getUniformLocation(program, name), unit);
        this.textures[name] = texture;
      });
      this.place = gl.getUniformLocation(program, 'place');
      gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
      gl.activeTexture(gl.TEXTURE0);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8UI, kWidth, kRows, 0, gl.RGBA_INTEGER,
                    gl.UNSIGNED_BYTE, null);
      this.image = new Uint32Array(kWidth * kRows);  // 0xRRGGBB, the last picture
      this.rect = {x: 0, y: 0, w: 0, h: 0};
      this.fresh = true;
    }

    // The picture's place in a buffer of `bufferHeight` rows; blacks out the whole buffer. False
    // where the context cannot hold the tables at this size.
    setPlace(rect, bufferHeight) {
      const gl = this.gl;
      gl.viewport(0, 0, gl.drawingBufferWidth, gl.drawingBufferHeight);  // not kept by a resize
      gl.disable(gl.SCISSOR_TEST);
      gl.clearColor(0, 0, 0, 1);
      gl.clear(gl.COLOR_BUFFER_BIT);
      this.bufferHeight = bufferHeight;
      this.fresh = true;
      if (rect.w === this.rect.w && rect.h === this.rect.h && this.profile) {
        this.rect = {...rect};
        return true;
      }
      this.rect = {...rect};
      const most = gl.getParameter(gl.MAX_TEXTURE_SIZE);
      if (rect.w <= 0 || rect.h <= 0 || rect.w > most || rect.h > most) return false;
      const p = RetraceCrt.profile(rect.w, rect.h);
      const rt = p.rowTaps;
      if (rt.tables.length > most) return false;
      const columns = new Int32Array(rect.w * 4);
      for (let x = 0; x < rect.w; ++x) {
        columns[4 * x] = p.columns.first[x];
        for (let t = 0; t < 3; ++t) columns[4 * x + 1 + t] = p.columns.weights[3 * x + t];
      }
      const rows = new Int32Array(rect.h * 4);
      for (let y = 0; y < rect.h; ++y) {
        const n = rt.rows[y];
        rows[4 * y] = n > 0 ? rt.row[2 * y] : -1;
        rows[4 * y + 1] = n > 1 ? rt.row[2 * y + 1] : -1;
        rows[4 * y + 2] = n > 0 ? rt.table[2 * y] : 0;
        rows[4 * y + 3] = n > 1 ? rt.table[2 * y + 1] : 0;
      }
      const light = new Uint16Array(256 * rt.tables.length);
      rt.tables.forEach((table, i) => light.set(table, 256 * i));
      const encodedRows = (p.own.length + 255) >> 8;
      const encoded = new Uint8Array(256 * encodedRows * 2);
      for (let l = 0; l < p.own.length; ++l) {
        encoded[2 * l] = p.own[l];
        encoded[2 * l + 1] = p.other[l];
      }
      const upload = (unit, format, type, width, height, data) => {
        gl.activeTexture(gl.TEXTURE0 + unit);
        const channels = {[gl.RGBA32I]: gl.RGBA_INTEGER, [gl.R16UI]: gl.RED_INTEGER,
                          [gl.RG8UI]: gl.RG_INTEGER}[format];
        gl.texImage2D(gl.TEXTURE_2D, 0, format, width, height, 0, channels, type, data);
      };
      upload(1, gl.RGBA32I, gl.INT, rect.w, 1, columns);
      upload(2, gl.RGBA32I, gl.INT, rect.h, 1, rows);
      upload(3, gl.R16UI, gl.UNSIGNED_SHORT, 256, rt.tables.length, light);
      upload(4, gl.RG8UI, gl.UNSIGNED_BYTE, 256, encodedRows, encoded);
      gl.activeTexture(gl.TEXTURE0);
      this.profile = p;
      this.redoBegin = new Int32Array(rect.h);
      this.redoEnd = new Int32Array(rect.h);
      return gl.getError() === gl.NO_ERROR;
    }

    // Takes a 320 x 200 RGBA frame and draws what it changed; false when nothing changed.
    draw(frame) {
      const gl = this.gl, r = this.rect, p = this.profile;
      if (!p) return false;
      const {columnDeps, rowDeps} = p;
      this.redoBegin.fill(r.w);
      this.redoEnd.fill(0);
      let top = kRows, bottom = 0;
      for (let row = 0; row < kRows; ++row) {
        let first = kWidth, last = -1;
        for (let x = 0, i = row * kWidth, o = 4 * i; x < kWidth; ++x, ++i, o += 4) {
          const c = frame[o] << 16 | frame[o + 1] << 8 | frame[o + 2];
          if (c !== this.image[i] || this.fresh) {
            if (first > x) first = x;
            last = x;
            this.image[i] = c;
          }
        }
        if (first > last) continue;
        top = Math.min(top, row);
        bottom = row + 1;
        const begin = columnDeps.begin[first], end = columnDeps.end[last];
        for (let y = rowDeps.begin[row]; y < rowDeps.end[row]; ++y) {
          this.redoBegin[y] = Math.min(this.redoBegin[y], begin);
          this.redoEnd[y] = Math.max(this.redoEnd[y], end);
        }
      }
      this.fresh = false;
      if (top >= bottom) return false;
      gl.useProgram(this.program);
      const bytes = new Uint8Array(frame.buffer, frame.byteOffset + top * kWidth * 4,
                                   (bottom - top) * kWidth * 4);
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, top, kWidth, bottom - top, gl.RGBA_INTEGER,
                       gl.UNSIGNED_BYTE, bytes);
      const glBottom = this.bufferHeight - r.y - r.h;
      gl.uniform3i(this.place, r.x, glBottom, r.h);
      gl.enable(gl.SCISSOR_TEST);
      // Runs of screen rows to redo, each drawn over the columns any of its rows needs.
      let drew = false;
      for (let y = 0; y < r.h;) {
        if (this.redoBegin[y] >= this.redoEnd[y]) {
          ++y;
          continue;
        }
        let begin = this.redoBegin[y], end = this.redoEnd[y], runEnd = y + 1;
        for (; runEnd < r.h && this.redoBegin[runEnd] < this.redoEnd[runEnd]; ++runEnd) {
          begin = Math.min(begin, this.redoBegin[runEnd]);
          end = Math.max(end, this.redoEnd[runEnd]);
        }
        gl.scissor(r.x + begin, glBottom + r.h - runEnd, end - begin, runEnd - y);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        drew = true;
        y = runEnd;
      }
      return drew;
    }

    // The picture as drawn, RGBA from its top row down.
    pixels() {
      const gl = this.gl, r = this.rect;
      const flipped = new Uint8Array(r.w * r.h * 4), out = new Uint8ClampedArray(r.w * r.h * 4);
      gl.readPixels(r.x, this.bufferHeight - r.y - r.h, r.w, r.h, gl.RGBA, gl.UNSIGNED_BYTE,
                    flipped);
      const line = r.w * 4;
      for (let y = 0; y < r.h; ++y) {
        out.set(flipped.subarray((r.h - 1 - y) * line, (r.h - y) * line), y * line);
      }
      return out;
    }
  }

  // A renderer that draws on the CPU (SwiftShader, Mesa's llvmpipe and softpipe, Windows' basic
  // renderer), by its name where the browser tells it.
  function inSoftware(gl) {
    const names = [gl.getParameter(gl.RENDERER)];
    const debug = gl.getExtension('WEBGL_debug_renderer_info');
    if (debug) names.push(gl.getParameter(debug.UNMASKED_RENDERER_WEBGL));
    return names.some((name) => /swiftshader|llvmpipe|softpipe|software|basic render/i.test(name));
  }

  // A WebGL 2 context for `canvas` that keeps its buffer between frames, or null. Only one with a
  // GPU behind it unless `anyRenderer`: in software, handing each frame of a canvas this large to
  // the compositor costs several times what the CPU's own drawing of the look does.
  function context(canvas, anyRenderer = false) {
    try {
      const gl = canvas.getContext('webgl2', {
        alpha: false, antialias: false, depth: false, stencil: false, preserveDrawingBuffer: true,
        powerPreference: 'low-power', failIfMajorPerformanceCaveat: !anyRenderer,
      });
      return gl && (anyRenderer || !inSoftware(gl)) ? gl : null;
    } catch (e) {
      return null;
    }
  }

  return {Look, context};
})();

if (typeof module !== 'undefined') module.exports = RetraceCrtGl;
