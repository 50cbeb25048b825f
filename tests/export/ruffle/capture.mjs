// Plays SWF files in the Ruffle web player inside headless Chromium and saves what each shows as PNG.
//   node capture.mjs <ruffle tools folder> <jobs.json>
// jobs.json: [{"swf": "/abs/a.swf", "png": "/abs/a.png", "width": 64, "height": 48}, ...]
// The files are served from 127.0.0.1 on a free port; the player is exactly the movie's size.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { createRequire } from 'node:module';

const [toolsDir, jobsPath] = process.argv.slice(2);
const require = createRequire(path.join(toolsDir, 'package.json'));
const puppeteer = require('puppeteer-core');
const ruffleDir = path.dirname(require.resolve('@ruffle-rs/ruffle/package.json'));
const jobs = JSON.parse(fs.readFileSync(jobsPath, 'utf8'));

const page = `<!DOCTYPE html><html><head><meta charset="utf-8">
<style>html, body { margin: 0; padding: 0; overflow: hidden; background: #808080; }</style>
<script src="/ruffle/ruffle.js"></script></head><body><script>
window.RufflePlayer = window.RufflePlayer || {};
window.RufflePlayer.config = { autoplay: 'on', unmuteOverlay: 'hidden', splashScreen: false, letterbox: 'off',
    contextMenu: 'off', warnOnUnsupportedContent: false, preferredRenderer: 'webgl', quality: 'high',
    showSwfDownload: false, publicPath: '/ruffle/', logLevel: 'error' };
window.loadMovie = (url, w, h) => new Promise((resolve, reject) => {
    const player = window.RufflePlayer.newest().createPlayer();
    player.style.width = w + 'px';
    player.style.height = h + 'px';
    player.style.display = 'block';
    document.body.appendChild(player);
    player.addEventListener('loadedmetadata', () => resolve(true));
    player.load({ url }).catch(reject);
    window.player = player;
});
window.hideNotices = () => {
    const root = window.player && window.player.shadowRoot;
    if (!root) return;
    for (const el of root.querySelectorAll('.modal, #hardware-acceleration-modal, #splash-screen, #unmute-overlay'))
        el.style.display = 'none';
};
</script></body></html>`;

const types = { '.js': 'text/javascript', '.wasm': 'application/wasm', '.swf': 'application/x-shockwave-flash',
                '.map': 'application/json' };
const files = new Map(jobs.map((j, i) => [`/movie${i}.swf`, j.swf]));
const server = http.createServer((req, res) => {
    const url = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    let file = null;
    if (url === '/' || url === '/index.html') {
        res.writeHead(200, { 'Content-Type': 'text/html' });
        res.end(page);
        return;
    }
    if (url.startsWith('/ruffle/')) {
        const name = path.basename(url);
        if (/^[\w.-]+$/.test(name)) file = path.join(ruffleDir, name);
    } else if (files.has(url)) {
        file = files.get(url);
    }
    if (!file || !fs.existsSync(file)) {
        res.writeHead(404);
        res.end();
        return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
});
await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
const port = server.address().port;

const browser = await puppeteer.launch({
    executablePath: process.env.KALVO_CHROMIUM || '/usr/bin/chromium-headless-shell',
    headless: 'shell',
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
           '--force-color-profile=srgb', '--disable-lcd-text'],
});
let failed = false;
try {
    for (let i = 0; i < jobs.length; ++i) {
        const job = jobs[i];
        const tab = await browser.newPage();
        tab.on('pageerror', e => console.error(`page error: ${e}`));
        await tab.setViewport({ width: job.width, height: job.height, deviceScaleFactor: 1 });
        await tab.goto(`http://127.0.0.1:${port}/`, { waitUntil: 'load' });
        await tab.evaluate((u, w, h) => window.loadMovie(u, w, h), `/movie${i}.swf`, job.width, job.height);
        // Let the player draw its frame a few times, then hide its notices.
        await new Promise(r => setTimeout(r, 1500));
        await tab.evaluate(() => window.hideNotices());
        await new Promise(r => setTimeout(r, 200));
        await tab.screenshot({ path: job.png, clip: { x: 0, y: 0, width: job.width, height: job.height } });
        await tab.close();
    }
} catch (e) {
    console.error(`capture failed: ${e}`);
    failed = true;
} finally {
    await browser.close();
    server.close();
}
process.exit(failed ? 1 : 0);
