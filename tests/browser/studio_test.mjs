// Drives Liverykit studio in headless Chromium as a designer would: an
// empty folder, the example begun from, a new image dropped on
// MiddleBorder (JavaScript's own drop events), every open tab following
// without a reload, the description edited, a damaged PNG refused at its
// slot with the old skin kept, the image fixed, and the skin compared with
// Liverypress's from the configuration the studio wrote, byte for byte.
//
//   node studio_test.mjs LIVERYPRESS LIVERYKIT [--screenshot OUT.png]
//
// Exits 77 (skipped) when Chromium or the npm modules are missing, unless
// LIVERYPRESS_REQUIRE_BROWSER is set or a screenshot is asked for.

import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import { check, eventually, finish, launchBrowser, loadPuppeteer } from './harness.mjs';

const [press, kit, option, screenshotPath] = process.argv
  .slice(2)
  .map((argument, i) => (i === 2 ? argument : path.resolve(argument)));
if (!kit || (option !== undefined && (option !== '--screenshot' || !screenshotPath))) {
  console.error('usage: node studio_test.mjs LIVERYPRESS LIVERYKIT [--screenshot OUT.png]');
  process.exit(2);
}
const puppeteer = await loadPuppeteer({ screenshot: option === '--screenshot' });

// A sound RGBA PNG of width x height whose pixel (x, y) is colour(x, y).
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) {
    c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  }
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) {
    c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  }
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}
function png(width, height, colour) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 6;
  const rows = [];
  for (let y = 0; y < height; y++) {
    const row = Buffer.alloc(1 + width * 4);
    for (let x = 0; x < width; x++) {
      Buffer.from(colour(x, y)).copy(row, 1 + x * 4);
    }
    rows.push(row);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(Buffer.concat(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// A warm middle: an amber glass band, lighter at the top.
const newMiddle = png(8, 64, (x, y) => [255 - y, 150 + Math.floor(y / 2), 40 + y, 235]);
const newBreak = png(12, 64, (x, y) => (x >= 5 && x <= 6 && y > 8 && y < 56 ? [255, 255, 255, 220] : [0, 0, 0, 0]));
const damagedBreak = newBreak.subarray(0, newBreak.length - 30);

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'liverypress-studio-'));
const folder = path.join(scratch, 'skin');
fs.mkdirSync(folder);
const profile = path.join(scratch, 'profile');
fs.mkdirSync(profile);

const studio = spawn(kit, ['studio', '--no-open', '--port', '0', folder], { stdio: ['ignore', 'pipe', 'pipe'] });
let studioErr = '';
studio.stderr.on('data', (data) => (studioErr += data));
const ended = new Promise((resolve) => studio.on('exit', (code, signal) => resolve({ code, signal })));
const address = await new Promise((resolve) => {
  let out = '';
  studio.stdout.on('data', (data) => {
    out += data;
    if (out.includes('\n')) {
      resolve(out.split('\n')[0]);
    }
  });
  studio.on('exit', () => resolve(''));
});
check(/^http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32}$/.test(address), `the studio prints its address (${address})`);
const origin = address.replace(/\/\?token=.*/, '');

const browser = await launchBrowser(puppeteer, profile);

async function open(url) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1200, height: 900, deviceScaleFactor: 1 });
  const events = { errors: [], failed: [] };
  page.on('pageerror', (error) => events.errors.push(String(error)));
  // Every answer that is not a success, but the refusal of the damaged
  // image, which the test asks for.
  page.on('response', (response) => {
    const refusal = response.status() === 422 && response.request().method() === 'PUT';
    if (response.status() >= 400 && !refusal) {
      events.failed.push(`${response.status()} ${response.url()}`);
    }
  });
  await page.goto(url, { waitUntil: 'load' });
  return { page, events };
}

// Drops `bytes` as a file named `name` on the slot of `element`, with the
// drop events a browser sends for a file dragged from the desktop.
async function drop(page, element, name, bytes) {
  await page.evaluate(
    (element, name, base64) => {
      const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const transfer = new DataTransfer();
      transfer.items.add(new File([data], name, { type: 'image/png' }));
      const slot = document.getElementById('slot-' + element);
      for (const type of ['dragenter', 'dragover', 'drop']) {
        slot.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
      }
    },
    element,
    name,
    bytes.toString('base64'),
  );
}

const slotText = (page, element) =>
  page.evaluate((element) => document.getElementById('slot-' + element)?.innerText ?? '', element);
const skinFile = path.join(folder, 'blue.qbsk');

try {
  const first = await open(address);
  check(first.page.url() === origin + '/', `the token leaves the address bar (${first.page.url()})`);
  const offered = await eventually(() => first.page.evaluate(() => !document.getElementById('begin').hidden));
  check(offered, 'an empty folder offers to begin from the example');
  await first.page.click('#begin-example');
  const begun = await eventually(() => first.page.evaluate(() => document.querySelectorAll('.slot').length === 15));
  check(begun, 'the fifteen slots are shown');
  check(fs.existsSync(skinFile), 'the example is copied in and compiled');

  const second = await open(origin + '/');
  await eventually(() => second.page.evaluate(() => document.querySelectorAll('.slot').length === 15));
  for (const { page } of [first, second]) {
    await page.evaluate(() => (window.notReloaded = true));
  }
  const middleSlot = await slotText(first.page, 'MiddleBorder');
  check(/background, repeated/.test(middleSlot) && /example 4x64|example \d+x\d+/.test(middleSlot),
    `a slot says what its element is and the example's size (${JSON.stringify(middleSlot)})`);

  // A new MiddleBorder, dropped in the first tab.
  await drop(first.page, 'MiddleBorder', 'Amber Middle.png', newMiddle);
  for (const [name, { page }] of [['first', first], ['second', second]]) {
    const shown = await eventually(() =>
      page.evaluate(async () => {
        const middle = document.getElementById('middle');
        const url = middle && getComputedStyle(middle).backgroundImage.match(/url\("(.*)"\)/)?.[1];
        if (!url || !document.getElementById('slot-MiddleBorder').innerText.includes('8x64')) {
          return false;
        }
        const response = await fetch(url);
        return response.ok && new Uint8Array(await response.arrayBuffer()).length;
      }),
    );
    check(shown === newMiddle.length, `${name} tab: the dock draws the new MiddleBorder (${shown} bytes)`);
    check(await page.evaluate(() => window.notReloaded === true), `${name} tab: without a reload`);
  }
  check(fs.readFileSync(path.join(folder, 'middleborder.png')).equals(newMiddle), 'the image is stored as middleborder.png');
  check(/^MiddleBorder=middleborder\.png$/m.test(fs.readFileSync(path.join(folder, 'blue.txt'), 'latin1')),
    'the configuration names it');

  // The description, edited in the second tab.
  await second.page.click('#description', { clickCount: 3 });
  await second.page.type('#description', 'Amber glass, made in the studio');
  await second.page.click('#save-description');
  const described = await eventually(() =>
    first.page.evaluate(() => document.getElementById('description').value === 'Amber glass, made in the studio'));
  check(described, 'the first tab shows the description edited in the second');
  check(/^Description=Amber glass, made in the studio$/m.test(fs.readFileSync(path.join(folder, 'blue.txt'), 'latin1')),
    'the configuration holds the description');

  // A damaged Break: refused at its slot, the skin kept.
  const before = fs.readFileSync(skinFile);
  await drop(first.page, 'Break', 'break.png', damagedBreak);
  for (const [name, { page }] of [['first', first], ['second', second]]) {
    const finding = await eventually(async () => {
      const text = await page.evaluate(() => document.querySelector('#slot-Break li.error')?.textContent ?? '');
      return text.includes('damaged PNG') && text;
    });
    check(finding, `${name} tab: the finding stands at Break's slot (${finding})`);
  }
  check(fs.readFileSync(skinFile).equals(before), 'the old skin is kept');
  check(!fs.existsSync(path.join(folder, 'break.png')) || fs.readFileSync(path.join(folder, 'break.png')).length > 0,
    'the old image is kept');

  // Fixed.
  await drop(first.page, 'Break', 'break.png', newBreak);
  const fixed = await eventually(() =>
    first.page.evaluate(() => !document.querySelector('#slot-Break li.error') &&
      document.getElementById('slot-Break').innerText.includes('12x64')));
  check(fixed, 'a sound Break clears the finding');
  const expected = path.join(scratch, 'expected');
  execFileSync(press, ['blue.txt', expected], { cwd: folder });
  check(fs.readFileSync(skinFile).equals(fs.readFileSync(expected + '.qbsk')),
    "the studio's skin is Liverypress's from the configuration it wrote, byte for byte");
  const download = await first.page.evaluate(async () => {
    const response = await fetch(document.getElementById('download').href);
    return Array.from(new Uint8Array(await response.arrayBuffer()));
  });
  check(Buffer.from(download).equals(fs.readFileSync(skinFile)), 'the download link gives the skin');

  // The background chosen is kept: a tab opened later has it.
  const choose = (page, tone) =>
    page.evaluate((tone) => document.querySelector(`input[name=background][value=${tone}]`).click(), tone);
  await choose(first.page, 'dark');
  const third = await open(origin + '/');
  await eventually(() => third.page.evaluate(() => document.querySelectorAll('.slot').length === 15));
  check(await third.page.evaluate(() => document.getElementById('backdrop').classList.contains('dark')),
    'the dark background is kept for the next tab');
  await third.page.close();
  await choose(first.page, 'light');
  for (const [name, { events }] of [['first', first], ['second', second]]) {
    check(events.errors.length === 0 && events.failed.length === 0,
      `${name} tab: no errors on the page, no request refused (${JSON.stringify([...events.errors, ...events.failed])})`);
  }

  if (screenshotPath) {
    await first.page.evaluate(() => window.scrollTo(0, 0));
    await first.page.screenshot({ path: screenshotPath, fullPage: true });
    console.log(`wrote ${screenshotPath}`);
  }
} finally {
  await browser.close();
  studio.kill('SIGTERM');
  const { code, signal } = await ended;
  check(code === 0, `the studio ends with status 0 on SIGTERM (${code}, ${signal}; ${studioErr.trim().split('\n').pop()})`);
  const left = fs.readdirSync(folder).filter((name) => name.startsWith('.'));
  check(left.length === 0, `nothing is left behind (${left})`);
  fs.rmSync(scratch, { recursive: true, force: true });
}

finish();
