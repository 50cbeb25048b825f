// Summarises the rounds of scripts/bench-raster: for each scene the range over the rounds of every
// program's time per frame, the ratios to ours (each round's own figures) and the PSNR between frames.
// Usage: node summary.mjs <dump folder> <rounds>
import fs from 'node:fs';
import path from 'node:path';

const [dir, roundsArg] = process.argv.slice(2);
const rounds = Number(roundsArg);
const scenes = ['sparse', 'polygons', 'strokes'];
// Each scene over a transparent frame and over an opaque background.
const names = scenes.flatMap((n) => [n, n + '-opaque']);
const rows = {};
for (let r = 1; r <= rounds; ++r) {
    const bench = JSON.parse(fs.readFileSync(path.join(dir, `bench-${r}.json`), 'utf8'));
    const skia = JSON.parse(fs.readFileSync(path.join(dir, `skia-${r}.json`), 'utf8'));
    for (const b of bench.benchmarks) {
        const m = b.name.match(/^BM_Raster(Kalvo|Cairo)\/workload:(\d)(?:\/grid4x4:(\d))?\/opaque:(\d)/);
        if (!m || b.run_type === 'aggregate') continue;
        const who = m[1] === 'Kalvo' ? 'ours' : m[3] === '1' ? 'cairo4x4' : 'cairo';
        const name = scenes[Number(m[2])] + (m[4] === '1' ? '-opaque' : '');
        ((rows[name] ??= {})[who] ??= []).push(b.real_time);
    }
    for (const name of names) if (skia[name]) (rows[name].skia ??= []).push(skia[name].skia_ms);
    if (r === rounds) for (const name of names) if (skia[name]) rows[name].psnr = skia[name];
}
const range = (v) => {
    const lo = Math.min(...v), hi = Math.max(...v);
    const f = (x) => (x >= 100 ? x.toFixed(0) : x >= 10 ? x.toFixed(1) : x.toFixed(2));
    return lo === hi ? f(lo) : `${f(lo)}–${f(hi)}`;
};
const ratios = (a, b) => range(a.map((x, i) => x / b[i]));
console.log('| scene | ours ms | cairo ms | cairo 4×4 ms | Skia ms | ours / cairo | ours / cairo 4×4 | ours / Skia |');
console.log('|---|---|---|---|---|---|---|---|');
for (const name of names) {
    const r = rows[name];
    if (!r) continue;
    console.log(`| ${name} | ${range(r.ours)} | ${range(r.cairo)} | ${range(r.cairo4x4)} | ${range(r.skia)} | ` +
        `${ratios(r.ours, r.cairo)} | ${ratios(r.ours, r.cairo4x4)} | ${ratios(r.ours, r.skia)} |`);
}
console.log('');
console.log('| scene | PSNR ours–cairo | ours–cairo 4×4 | ours–Skia | cairo–Skia |');
console.log('|---|---|---|---|---|');
const db = (x) => (x === undefined ? '–' : x === null || !isFinite(x) ? '∞' : `${x.toFixed(1)} dB`);
for (const name of names) {
    const p = rows[name]?.psnr;
    if (p) console.log(`| ${name} | ${db(p.psnr_ours_cairo)} | ${db(p.psnr_ours_cairo4x4)} | ${db(p.psnr_ours_skia)} | ${db(p.psnr_cairo_skia)} |`);
}
