// Draws the rasteriser benchmark scenes (written by kalvo_bench with KALVO_RASTER_DUMP) with Skia through
// @napi-rs/canvas, times each frame, and compares every frame with ours and cairo's by PSNR (RGB over
// white). Usage: node raster-skia.mjs <dump folder> <seconds per scene> <folder holding node_modules with
// @napi-rs/canvas>; prints one JSON object.
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

const [dir, secondsArg, prefix] = process.argv.slice(2);
const { createCanvas } = createRequire(path.join(path.resolve(prefix), 'package.json'))('@napi-rs/canvas');
const seconds = Number(secondsArg || 1);
const workloads = ['sparse', 'polygons', 'strokes'];

function readScene(file) {
    const lines = fs.readFileSync(file, 'utf8').split('\n');
    const [width, height] = lines[0].split(' ').map(Number);
    const shapes = [];
    for (let i = 1; i < lines.length; ) {
        const head = lines[i++].trim().split(' ');
        if (head.length < 3) continue;
        const stroke = head[0] === 'S';
        const rgba = parseInt(head[1], 16) >>> 0;
        const width = stroke ? Number(head[2]) : 0;
        const n = Number(stroke ? head[3] : head[2]);
        const segs = [];
        for (let k = 0; k < n; ++k) segs.push(lines[i++].split(' ').map(Number));
        const colour = `rgba(${rgba >>> 24},${(rgba >>> 16) & 255},${(rgba >>> 8) & 255},${(rgba & 255) / 255})`;
        shapes.push({ stroke, width, segs, colour });
    }
    return { width, height, shapes };
}

// Over a transparent frame, or over an opaque white background as every movie frame has.
function draw(ctx, scene, opaque) {
    ctx.clearRect(0, 0, scene.width, scene.height);
    if (opaque) {
        ctx.fillStyle = '#ffffff';
        ctx.fillRect(0, 0, scene.width, scene.height);
    }
    for (const s of scene.shapes) {
        ctx.beginPath();
        ctx.moveTo(s.segs[0][0], s.segs[0][1]);
        for (const g of s.segs) {
            if (g[6]) ctx.quadraticCurveTo(g[2], g[3], g[4], g[5]);
            else ctx.lineTo(g[4], g[5]);
        }
        if (s.stroke) {
            ctx.lineWidth = s.width;
            ctx.lineCap = 'round';
            ctx.lineJoin = 'round';
            ctx.strokeStyle = s.colour;
            ctx.stroke();
        } else {
            ctx.closePath();
            ctx.fillStyle = s.colour;
            ctx.fill('evenodd');
        }
    }
    // Reading a pixel makes Skia finish the frame.
    return ctx.getImageData(0, 0, 1, 1).data[0];
}

// Premultiplied blue, green, red, alpha frames (ours, cairo) and straight RGBA (Skia), over white.
function overWhiteFromBGRA(buf) {
    const out = new Float64Array((buf.length / 4) * 3);
    for (let p = 0, o = 0; p < buf.length; p += 4, o += 3) {
        const a = buf[p + 3];
        out[o] = buf[p + 2] + 255 - a;
        out[o + 1] = buf[p + 1] + 255 - a;
        out[o + 2] = buf[p] + 255 - a;
    }
    return out;
}
function overWhiteFromRGBA(buf) {
    const out = new Float64Array((buf.length / 4) * 3);
    for (let p = 0, o = 0; p < buf.length; p += 4, o += 3) {
        const a = buf[p + 3] / 255;
        for (let c = 0; c < 3; ++c) out[o + c] = buf[p + c] * a + 255 * (1 - a);
    }
    return out;
}
function psnr(a, b) {
    let sum = 0;
    for (let i = 0; i < a.length; ++i) sum += (a[i] - b[i]) ** 2;
    const mse = sum / a.length;
    return mse === 0 ? Infinity : 10 * Math.log10((255 * 255) / mse);
}

const result = {};
for (const name of workloads) {
    const sceneFile = path.join(dir, `${name}-scene.txt`);
    if (!fs.existsSync(sceneFile)) continue;
    const scene = readScene(sceneFile);
    for (const opaque of [false, true]) {
        const canvas = createCanvas(scene.width, scene.height);
        const ctx = canvas.getContext('2d');
        draw(ctx, scene, opaque);
        let frames = 0;
        const start = process.hrtime.bigint();
        let elapsed = 0;
        while (frames < 3 || elapsed < seconds) {
            draw(ctx, scene, opaque);
            ++frames;
            elapsed = Number(process.hrtime.bigint() - start) / 1e9;
        }
        const skia = overWhiteFromRGBA(ctx.getImageData(0, 0, scene.width, scene.height).data);
        const suffix = opaque ? '-opaque' : '';
        const frame = (who) => {
            const f = path.join(dir, `${name}-${who}${suffix}.bgra`);
            return fs.existsSync(f) ? overWhiteFromBGRA(fs.readFileSync(f)) : null;
        };
        const ours = frame('kalvo'), cairo = frame('cairo'), cairo4 = frame('cairo-4x4');
        const entry = { skia_ms: (elapsed * 1000) / frames };
        if (ours) {
            entry.psnr_ours_skia = psnr(ours, skia);
            if (cairo) entry.psnr_ours_cairo = psnr(ours, cairo);
            if (cairo4) entry.psnr_ours_cairo4x4 = psnr(ours, cairo4);
        }
        if (cairo) entry.psnr_cairo_skia = psnr(cairo, skia);
        result[name + suffix] = entry;
    }
}
console.log(JSON.stringify(result));
