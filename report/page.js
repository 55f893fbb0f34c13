// The page's script: the partials drawn on a canvas from the data the page
// carries (time across, frequency up on a logarithmic axis with the ticks
// the page names, amplitude as opacity), the sound played with a playhead
// over the plot, the partials listed in a table that sorts and chooses.
'use strict';
(() => {
  const data = JSON.parse(document.getElementById('page-data').textContent);
  const plot = document.getElementById('plot');
  const canvas = document.getElementById('canvas');
  const tip = document.getElementById('tip');
  const playButton = document.getElementById('play');
  const clock = document.getElementById('clock');
  const FULL_SCALE = 32767;
  const FLOOR_DB = -60;
  const STEPS = 10;
  const NOTE_NAMES = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];
  const MARGIN = { left: 96, right: 16, top: 12, bottom: 44 };
  const HEIGHT = 480;

  // The bytes of a base64 text the page holds.
  function bytesOf(id) {
    const text = atob(document.getElementById(id).textContent);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    return bytes;
  }

  // The partials: their figures from the data, their runs of points (ms,
  // Hz, amplitude, three 16-bit numbers a point) from the counts (32 bits)
  // and points of the page.
  const partials = (() => {
    const bytes = bytesOf('points');
    const view = new DataView(bytes.buffer);
    let at = 0;
    const next = () => { const v = view.getInt16(at, true); at += 2; return v; };
    const count = () => { const v = view.getUint32(at, true); at += 4; return v; };
    return data.partials.map((row) => {
      const runs = [];
      for (let r = count(); r > 0; r--) {
        const points = new Int16Array(3 * count());
        for (let i = 0; i < points.length; i++) points[i] = next();
        runs.push(points);
      }
      return {
        number: row[0], first: row[1], last: row[2], meanHz: row[3],
        peakDb: row[4] === null ? -Infinity : row[4], energy: row[5], runs,
        chained: row[6], lowHz: row[7], highHz: row[8],
      };
    });
  })();

  function noteOf(hz) {
    if (!(hz > 0)) return { name: '', cents: 0 };
    const semitones = 12 * Math.log2(hz / 440);
    const nearest = Math.round(semitones);
    const fromC0 = nearest + 57;
    const octave = Math.floor(fromC0 / 12);
    return { name: NOTE_NAMES[fromC0 - 12 * octave] + octave,
             cents: Math.round((semitones - nearest) * 100) };
  }
  function noteText(hz) {
    const note = noteOf(hz);
    if (!note.name) return '';
    return note.name + ' ' + (note.cents < 0 ? '\u2212' + -note.cents : '+' + note.cents) + ' cents';
  }
  function dbText(db) {
    return db === -Infinity ? '\u2212\u221e dB' : (db < 0 ? '\u2212' : '') + Math.abs(db).toFixed(1) + ' dB';
  }

  // The opacity step of an amplitude (1 full scale): 0 at or below the floor.
  function step(amplitude) {
    if (!(amplitude > 0)) return 0;
    const fraction = Math.min(1, Math.max(0, (20 * Math.log10(amplitude) - FLOOR_DB) / -FLOOR_DB));
    return Math.ceil(fraction * STEPS - 1e-9);
  }
  function colour(number) { return 'hsl(' + (number * 47) % 360 + ',70%,35%)'; }

  // --- the sounds
  function soundOf(id) {
    if (!document.getElementById(id + '-flac')) return null;
    const audio = document.createElement('audio');
    audio.id = 'audio-' + id;
    audio.preload = 'auto';
    audio.src = URL.createObjectURL(new Blob([bytesOf(id + '-flac')], { type: 'audio/flac' }));
    document.body.appendChild(audio);
    return audio;
  }
  // The sounds the switch goes round, with what each is.
  const sounds = [], names = [];
  for (const [id, name] of [[ 'sound', 'the breakpoint file' ], [ 'recording', 'the recording' ],
                            [ 'comparison', 'the analysis as read' ]]) {
      const audio = soundOf(id);
      if (audio) {
          sounds.push(audio);
          names.push(name);
      }
  }
  let hearing = 0;
  const sound = () => sounds[hearing];

  // --- the view: the time span shown, the frequency axis fixed
  const full = { t0: data.t0, t1: data.t1 };
  let view = { ...full };
  let width = 0;
  let chosen = null; // the partial chosen in the table
  const base = document.createElement('canvas'); // the plot without the playhead

  const area = () => ({ x: MARGIN.left, y: MARGIN.top, w: width - MARGIN.left - MARGIN.right,
                        h: HEIGHT - MARGIN.top - MARGIN.bottom });
  const xOf = (seconds) => { const a = area(); return a.x + (seconds - view.t0) / (view.t1 - view.t0) * a.w; };
  const timeAt = (x) => { const a = area(); return view.t0 + (x - a.x) / a.w * (view.t1 - view.t0); };
  const logSpan = Math.log(data.f1 / data.f0);
  const yOf = (hz) => { const a = area(); return a.y + a.h - Math.log(hz / data.f0) / logSpan * a.h; };

  // A step of 1, 2 or 5 times a power of ten near span / 8.
  function niceStep(span) {
    const rough = span / 8;
    const power = Math.pow(10, Math.floor(Math.log10(rough)));
    for (const m of [1, 2, 5]) if (m * power >= rough) return m * power;
    return 10 * power;
  }

  function drawAxes(g) {
    const a = area();
    g.fillStyle = '#fff';
    g.fillRect(0, 0, width, HEIGHT);
    g.strokeStyle = '#999';
    g.lineWidth = 0.5;
    g.fillStyle = '#333';
    g.font = '12px sans-serif';
    g.strokeRect(a.x, a.y, a.w, a.h);
    g.textAlign = 'center';
    const tStep = niceStep(view.t1 - view.t0);
    const decimals = Math.max(0, -Math.floor(Math.log10(tStep) + 1e-9));
    for (let t = Math.ceil(view.t0 / tStep) * tStep, n = 0; t <= view.t1 + tStep * 1e-9 && n < 40; t += tStep, n++) {
      const x = xOf(t);
      g.beginPath(); g.moveTo(x, a.y); g.lineTo(x, a.y + a.h); g.stroke();
      g.fillText((Math.abs(t) < tStep * 1e-9 ? 0 : t).toFixed(decimals) + ' s', x, a.y + a.h + 16);
    }
    g.fillText('time', a.x + a.w / 2, a.y + a.h + 36);
    g.textAlign = 'right';
    for (const [hz, label] of data.ticks) {
      const y = yOf(hz);
      g.beginPath(); g.moveTo(a.x, y); g.lineTo(a.x + a.w, y); g.stroke();
      g.fillText(label, a.x - 6, y + 4);
    }
  }

  // Each partial's segments, those of one opacity step in one path.
  function drawPartial(g, partial, highlighted) {
    const paths = [];
    for (const run of partial.runs) {
      if (run.length === 3) { // a single point
        const s = highlighted ? STEPS : step(run[2] / FULL_SCALE);
        if (s > 0 && run[1] > 0) {
          const path = paths[s] || (paths[s] = new Path2D());
          const x = xOf(run[0] / 1000), y = yOf(run[1]);
          path.moveTo(x - 1, y); path.lineTo(x + 1, y);
        }
        continue;
      }
      // Segments of one step that follow each other are one line, so that
      // their joins are not drawn twice.
      let open = 0;
      for (let i = 3; i < run.length; i += 3) {
        const t0 = run[i - 3] / 1000, t1 = run[i] / 1000;
        const s = t1 < view.t0 || t0 > view.t1 || run[i - 2] <= 0 || run[i + 1] <= 0 ? 0
          : highlighted ? STEPS : step(Math.max(run[i - 1], run[i + 2]) / FULL_SCALE);
        if (s !== 0) {
          const path = paths[s] || (paths[s] = new Path2D());
          if (s !== open) path.moveTo(xOf(t0), yOf(run[i - 2]));
          path.lineTo(xOf(t1), yOf(run[i + 1]));
        }
        open = s;
      }
    }
    g.strokeStyle = highlighted ? '#e65c00' : colour(partial.number);
    g.lineWidth = highlighted ? 3 : 1.5;
    paths.forEach((path, s) => { g.globalAlpha = s / STEPS; g.stroke(path); });
    g.globalAlpha = 1;
  }

  function drawBase() {
    plot.dataset.viewMs = Math.round(view.t0 * 1000) + ' ' + Math.round(view.t1 * 1000);
    const ratio = window.devicePixelRatio || 1;
    base.width = canvas.width = Math.round(width * ratio);
    base.height = canvas.height = Math.round(HEIGHT * ratio);
    canvas.style.width = width + 'px';
    canvas.style.height = HEIGHT + 'px';
    const g = base.getContext('2d');
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    drawAxes(g);
    const a = area();
    g.save();
    g.beginPath(); g.rect(a.x, a.y, a.w, a.h); g.clip();
    g.lineJoin = 'round';
    g.lineCap = 'round';
    for (const partial of partials) {
      if (partial.last >= view.t0 && partial.first <= view.t1) drawPartial(g, partial, false);
    }
    if (chosen) drawPartial(g, chosen, true);
    g.restore();
  }

  let dragFrom = null, dragTo = null;
  function draw() {
    const ratio = window.devicePixelRatio || 1;
    const g = canvas.getContext('2d');
    g.setTransform(1, 0, 0, 1, 0, 0);
    g.drawImage(base, 0, 0);
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    const a = area();
    if (dragFrom !== null && dragTo !== null) {
      g.fillStyle = 'rgba(30, 100, 200, 0.15)';
      g.fillRect(Math.min(dragFrom, dragTo), a.y, Math.abs(dragTo - dragFrom), a.h);
    }
    const at = sound() ? sound().currentTime : 0;
    if (at >= view.t0 && at <= view.t1 && (at > 0 || !sound().paused)) {
      g.strokeStyle = '#d00';
      g.lineWidth = 2;
      g.beginPath(); g.moveTo(xOf(at), a.y); g.lineTo(xOf(at), a.y + a.h); g.stroke();
      plot.dataset.playheadX = xOf(at).toFixed(1);
    } else {
      delete plot.dataset.playheadX;
    }
    const length = sound() && isFinite(sound().duration) ? sound().duration : 0;
    clock.textContent = at.toFixed(3) + ' / ' + length.toFixed(3) + ' s';
  }

  function layout() {
    width = Math.max(320, plot.clientWidth);
    drawBase();
    draw();
  }

  // --- playing
  // The playhead moves whenever a sound plays, however it was started (the
  // page's button, the media keys, a headset's button, play() itself).
  let animating = false;
  function animate() {
    draw();
    if (!sound().paused) requestAnimationFrame(animate);
    else animating = false;
  }
  function startAnimation() {
    if (animating) return;
    animating = true;
    requestAnimationFrame(animate);
  }
  function play() { sound().play().catch(() => {}); }
  function toggle() {
    if (sound().paused) play(); else sound().pause();
  }
  for (const audio of sounds) {
    audio.addEventListener('play', () => { playButton.textContent = 'Pause'; startAnimation(); });
    audio.addEventListener('playing', startAnimation);
    audio.addEventListener('pause', () => { playButton.textContent = 'Play'; draw(); });
    audio.addEventListener('seeked', draw);
    audio.addEventListener('loadedmetadata', draw);
    audio.addEventListener('ended', draw);
  }
  playButton.addEventListener('click', toggle);
  document.addEventListener('keydown', (event) => {
    if (event.key !== ' ' || event.target.tagName === 'INPUT') return;
    event.preventDefault();
    if (!event.repeat) toggle();
  });
  document.addEventListener('keyup', (event) => { if (event.key === ' ') event.preventDefault(); });

  const switchButton = document.getElementById('switch');
  if (switchButton && sounds.length > 1) {
      const hearingText = document.getElementById('hearing');
      switchButton.addEventListener('click', () => {
          const from = sound(), playing = !from.paused;
          hearing = (hearing + 1) % sounds.length;
          const to = sound();
          from.pause();
          to.currentTime =
              Math.min(from.currentTime, isFinite(to.duration) ? to.duration : from.currentTime);
          if (playing)
              play();
          switchButton.setAttribute('aria-pressed', hearing > 0 ? 'true' : 'false');
          switchButton.textContent = 'Hear ' + names[(hearing + 1) % sounds.length];
          hearingText.textContent = 'hearing: ' + names[hearing];
          draw();
      });
  }

  // --- pointing: the partial nearest the pointer, a drag to zoom, a click to play
  function nearest(x, y) {
    const t = timeAt(x) * 1000;
    let best = null, bestDistance = 8;
    for (const partial of partials) {
      if (partial.last * 1000 < t - 50 || partial.first * 1000 > t + 50) continue;
      for (const run of partial.runs) {
        for (let i = 0; i < run.length; i += 3) {
          let hz = run[i + 1], amplitude = run[i + 2], ms = run[i];
          if (i + 3 < run.length && run[i] <= t && t <= run[i + 3]) {
            const f = run[i + 3] > run[i] ? (t - run[i]) / (run[i + 3] - run[i]) : 0;
            hz = run[i + 1] + f * (run[i + 4] - run[i + 1]);
            amplitude = run[i + 2] + f * (run[i + 5] - run[i + 2]);
            ms = t;
          } else if (Math.abs(xOf(run[i] / 1000) - x) > 4) {
            continue;
          }
          if (hz <= 0) continue;
          const distance = Math.abs(yOf(hz) - y);
          if (distance < bestDistance) {
            bestDistance = distance;
            best = { partial, ms, hz, amplitude };
          }
        }
      }
    }
    return best;
  }

  function showTip(event) {
    const box = canvas.getBoundingClientRect();
    const x = event.clientX - box.left, y = event.clientY - box.top;
    const found = nearest(x, y);
    if (!found) { tip.hidden = true; delete tip.dataset.partial; return; }
    const p = found.partial;
    tip.dataset.partial = p.number;
    tip.textContent = 'partial ' + p.number + '\n' + (found.ms / 1000).toFixed(3) + ' s\n' +
      found.hz.toFixed(1) + ' Hz, ' + noteText(found.hz) + '\n' +
      dbText(found.amplitude > 0 ? 20 * Math.log10(found.amplitude / FULL_SCALE) : -Infinity) + '\n' +
      'lasts ' + (p.last - p.first).toFixed(3) + ' s';
    tip.hidden = false;
    tip.style.left = Math.min(x + 14, width - 200) + 'px';
    tip.style.top = Math.max(0, y - 70) + 'px';
  }

  const inArea = (x) => { const a = area(); return Math.min(a.x + a.w, Math.max(a.x, x)); };
  const pointerX = (event) => event.clientX - canvas.getBoundingClientRect().left;
  canvas.addEventListener('mousedown', (event) => {
    if (event.button !== 0) return;
    dragFrom = inArea(pointerX(event));
    dragTo = null;
  });
  canvas.addEventListener('mousemove', (event) => {
    if (dragFrom !== null && Math.abs(pointerX(event) - dragFrom) > 4) {
      dragTo = inArea(pointerX(event));
      tip.hidden = true;
      draw();
      return;
    }
    showTip(event);
  });
  canvas.addEventListener('mouseleave', () => { tip.hidden = true; });
  window.addEventListener('mouseup', (event) => {
    if (dragFrom === null) return;
    const from = dragFrom, to = dragTo;
    dragFrom = dragTo = null;
    if (to !== null) {
      const t0 = timeAt(Math.min(from, to)), t1 = timeAt(Math.max(from, to));
      if (t1 - t0 >= 0.001) view = { t0, t1 };
      drawBase();
      draw();
      return;
    }
    if (event.target !== canvas || !sound()) return;
    const t = timeAt(pointerX(event));
    if (t < view.t0 || t > view.t1) return;
    sound().currentTime = Math.max(0, t);
    play();
  });
  canvas.addEventListener('dblclick', () => { view = { ...full }; drawBase(); draw(); });

  // --- the legend
  const legend = document.getElementById('legend');
  for (let db = 0; db >= FLOOR_DB; db -= 20) {
    const swatch = document.createElement('span');
    swatch.className = 'swatch';
    swatch.style.opacity = Math.max(1, step(Math.pow(10, db / 20))) / STEPS;
    legend.appendChild(swatch);
    legend.appendChild(document.createTextNode(dbText(db)));
  }

  // --- the table
  const table = document.getElementById('partials');
  const body = table.tBodies[0];
  // A prepared file's rows are slots: the partials each chains and the
  // frequencies they span, instead of a mean frequency and its note.
  const columns = [
    (p) => p.number, (p) => p.first, (p) => p.last, (p) => p.last - p.first,
    data.slots ? (p) => p.chained : (p) => p.meanHz, data.slots ? (p) => p.lowHz : (p) => p.meanHz,
    (p) => p.peakDb, (p) => p.energy,
  ];
  const rows = partials.map((p) => {
    const tr = document.createElement('tr');
    tr.dataset.partial = p.number;
    const middle = data.slots
      ? [String(p.chained), p.lowHz.toFixed(0) + '\u2013' + p.highHz.toFixed(0) + ' Hz']
      : [p.meanHz.toFixed(1) + ' Hz', noteText(p.meanHz)];
    const cells = [String(p.number), p.first.toFixed(3), p.last.toFixed(3), (p.last - p.first).toFixed(3),
                   ...middle, dbText(p.peakDb), p.energy.toPrecision(3)];
    for (const text of cells) {
      const td = document.createElement('td');
      td.textContent = text;
      tr.appendChild(td);
    }
    tr.addEventListener('click', () => {
      for (const chosenRow of body.querySelectorAll('tr.chosen')) chosenRow.classList.remove('chosen');
      if (chosen === p) {
        chosen = null;
        delete plot.dataset.highlight;
      } else {
        chosen = p;
        tr.classList.add('chosen');
        plot.dataset.highlight = p.number;
      }
      drawBase();
      draw();
    });
    return { p, tr };
  });
  const put = (list) => {
    const fragment = document.createDocumentFragment();
    for (const row of list) fragment.appendChild(row.tr);
    body.appendChild(fragment);
  };
  put(rows);
  for (const th of table.tHead.rows[0].cells) {
    th.addEventListener('click', () => {
      const key = Number(th.dataset.key);
      const order = th.dataset.sorted === 'ascending' ? 'descending' : 'ascending';
      for (const other of table.tHead.rows[0].cells) delete other.dataset.sorted;
      th.dataset.sorted = order;
      const sign = order === 'ascending' ? 1 : -1;
      const sorted = rows.slice().sort((a, b) =>
        sign * (columns[key](a.p) - columns[key](b.p)) || a.p.number - b.p.number);
      put(sorted);
    });
  }

  // For the tests: where on the screen a partial is loudest in the view,
  // and the time at an x of the screen.
  window.trackmillReport = {
    pointOf(number) {
      const partial = partials.find((p) => p.number === number);
      let best = null;
      for (const run of partial.runs) {
        for (let i = 0; i < run.length; i += 3) {
          const t = run[i] / 1000;
          if (t >= view.t0 && t <= view.t1 && (!best || run[i + 2] > best[2])) best = [t, run[i + 1], run[i + 2]];
        }
      }
      const box = canvas.getBoundingClientRect();
      return { x: box.left + xOf(best[0]), y: box.top + yOf(best[1]) };
    },
    timeOf: (x) => timeAt(x - canvas.getBoundingClientRect().left),
  };

  window.addEventListener('resize', layout);
  layout();
  plot.dataset.drawnAt = performance.now().toFixed(0); // since the page began to load
})();
