// Opens Liverykit preview pages in headless Chromium and checks, from the
// loaded page, what a user would see: every image of the example skin
// decoded, the dock drawn on both backgrounds, the grid's background
// switched with scripts disabled, a hostile skin's description shown as
// text, with no element made and nothing run, damaged images labelled in
// their places, readable on every background, and the page of `watch`
// following a saved image by itself.
//
//   node preview_test.mjs LIVERYPRESS LIVERYKIT EXAMPLE_DIR [--screenshot OUT.png]
//
// Exits 77 (skipped) when Chromium or the npm modules are missing, unless
// LIVERYPRESS_REQUIRE_BROWSER is set, as in CI, or a screenshot is asked
// for; then that is a failure.

import { execFileSync, spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { check, eventually, finish, launchBrowser, loadPuppeteer } from './harness.mjs';

const [press, kit, example, option, screenshotPath] = process.argv
  .slice(2)
  .map((argument, i) => (i === 3 ? argument : path.resolve(argument)));
if (!example || (option !== undefined && (option !== '--screenshot' || !screenshotPath))) {
  console.error('usage: node preview_test.mjs LIVERYPRESS LIVERYKIT EXAMPLE_DIR [--screenshot OUT.png]');
  process.exit(2);
}
const puppeteer = await loadPuppeteer({ screenshot: option === '--screenshot' });

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'liverypress-browser-'));
const profile = path.join(scratch, 'profile');
fs.mkdirSync(profile);

// The example skin, and a hostile one: its description tries markup,
// script, style and a redirect, holds a zero byte and invalid UTF-8, and
// one element holds a script instead of a PNG.
const exampleSkin = path.join(scratch, 'blue.qbsk');
execFileSync(press, ['blue.txt', exampleSkin], { cwd: example });
const hostileDescription = Buffer.concat([
  Buffer.from(
    '<script>window.ran = 1; console.log("ran")</script></title></p>' +
      '<img src=x onerror="window.ran = 2"><style>body { display: none }</style>' +
      '<meta http-equiv="refresh" content="0; url=https://example.com/">' +
      '"double" \'single\' & &amp; zero:'),
  Buffer.from([0x00, 0x20, 0xff, 0xc3, 0x28]),
  Buffer.from(' <a href="https://example.com/">link</a>'),
]);
fs.writeFileSync(path.join(scratch, 'hostile.png'), '<script>window.ran = 3</script>');
const hostileConfig = fs
  .readFileSync(path.join(example, 'blue.txt'))
  .toString('latin1')
  .split('\n')
  .filter((line) => line.includes('=') && !line.startsWith('Description='))
  .map((line) => {
    const [key, value] = line.split('=');
    return `${key}=${key === 'Check' ? path.join(scratch, 'hostile.png') : path.join(example, value)}`;
  });
fs.writeFileSync(
  path.join(scratch, 'hostile.txt'),
  Buffer.concat([Buffer.from('Description='), hostileDescription, Buffer.from('\n' + hostileConfig.join('\n') + '\n')]));
const hostileSkin = path.join(scratch, 'hostile.qbsk');
execFileSync(press, ['hostile.txt', hostileSkin], { cwd: scratch });
// The example with two damaged images: Folder cut short after its sound
// header, Indicator with an impossible bit depth in its header.
const damagedDir = path.join(scratch, 'damaged');
fs.cpSync(example, damagedDir, { recursive: true });
const folderPng = fs.readFileSync(path.join(damagedDir, 'folder.png'));
fs.writeFileSync(path.join(damagedDir, 'folder.png'), folderPng.subarray(0, folderPng.length - 40));
const indicatorPng = fs.readFileSync(path.join(damagedDir, 'indicator.png'));
indicatorPng[24] = 99;
fs.writeFileSync(path.join(damagedDir, 'indicator.png'), indicatorPng);
execFileSync(press, ['blue.txt', path.join(scratch, 'damaged.qbsk')], { cwd: damagedDir });
for (const name of ['blue.qbsk', 'hostile.qbsk', 'damaged.qbsk']) {
  execFileSync(kit, ['preview', name], { cwd: scratch });
}
// What check says of Folder's damage, which its cell must say too.
const checked = spawnSync(kit, ['check', 'damaged.qbsk'], { cwd: scratch }).stdout.toString('utf8');
const folderDamage = checked.match(/entry 10 \(Folder\): (damaged PNG: .*)$/m)?.[1];
// The description as `list` shows it.
const listed = execFileSync(kit, ['list', 'hostile.qbsk'], { cwd: scratch }).toString('utf8');
// The page shows the description as list does, less the escaping of '"'
// that list needs between its quotes.
const shownDescription = listed
  .match(/^Description: {2}"(.*)"$/m)[1]
  .replace(/\\(.)/g, (escape, byte) => (byte === '"' ? '"' : escape));

const browser = await launchBrowser(puppeteer, profile);

// Opens a page and records what it logs, throws and asks for.
async function open(file) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 800, deviceScaleFactor: 1 });
  const events = { console: [], errors: [], requests: [] };
  page.on('console', (message) => events.console.push(message.text()));
  page.on('pageerror', (error) => events.errors.push(String(error)));
  page.on('request', (request) => events.requests.push(request.url()));
  await page.goto(`file://${file}`, { waitUntil: 'load' });
  return { page, events };
}

// The share of the pixels in `box` of a screenshot that differ from `rgb`.
async function shareNotOf(page, box, rgb) {
  const shot = await page.screenshot({ clip: box, encoding: 'base64' });
  const blank = await browser.newPage();
  const share = await blank.evaluate(
    async (data, [r, g, b]) => {
      const image = new Image();
      image.src = `data:image/png;base64,${data}`;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const pixels = context.getImageData(0, 0, image.width, image.height).data;
      let differing = 0;
      for (let i = 0; i < pixels.length; i += 4) {
        const distance = Math.max(
          Math.abs(pixels[i] - r), Math.abs(pixels[i + 1] - g), Math.abs(pixels[i + 2] - b));
        differing += distance > 24;
      }
      return differing / (pixels.length / 4);
    },
    shot,
    rgb);
  await blank.close();
  return share;
}

// What the image elements matched by `selector` show: each draws the data:
// URI of its class, which must decode to a picture of the size it is drawn.
async function drawnImages(page, selector) {
  return page.$$eval(selector, (all) =>
    Promise.all(all.map(async (element) => {
      const url = getComputedStyle(element).backgroundImage.match(/^url\("(.*)"\)$/)?.[1];
      const image = new Image();
      image.src = url ?? '';
      const decoded = await image.decode().then(() => image.naturalWidth > 0, () => false);
      return {
        name: element.getAttribute('aria-label'),
        url,
        decoded,
        natural: image.naturalWidth === element.offsetWidth && image.naturalHeight === element.offsetHeight,
      };
    })));
}

try {
  const exampleHtml = path.join(scratch, 'blue.html');
  const { page, events } = await open(exampleHtml);
  const images = await drawnImages(page, '.grid .image');
  check(images.length === 15, `example: 15 images in the grid (${images.length})`);
  for (const image of images) {
    check(image.decoded && image.natural, `example: ${image.name} decoded at its natural size`);
  }
  const dockImages = (await drawnImages(page, '.backdrop .image')).filter((image) => !image.decoded).length;
  check(dockImages === 0, 'example: every image on the docks decoded');
  const embedded = (await page.content()).match(/data:image\/png;base64,/g).length;
  check(embedded === 15, `example: each image embedded once (${embedded} data: URIs)`);
  for (const tone of ['light', 'dark']) {
    const backdrop = await page.$(`.backdrop.${tone}`);
    const rgb = (await backdrop.evaluate((e) => getComputedStyle(e).backgroundColor))
      .match(/\d+/g)
      .map(Number);
    const box = await (await backdrop.$('.dock')).boundingBox();
    const share = await shareNotOf(page, box, rgb);
    check(box.width > 100 && share > 0.5,
      `example: dock drawn on the ${tone} background (${Math.round(share * 100)}% of ` +
        `${Math.round(box.width)}x${Math.round(box.height)} pixels not the background)`);
  }
  check(events.console.length === 0 && events.errors.length === 0,
    `example: no console messages (${JSON.stringify([...events.console, ...events.errors])})`);
  if (screenshotPath) {
    await page.screenshot({ path: screenshotPath, fullPage: true });
    console.log(`wrote ${screenshotPath}`);
  }

  const hostile = await open(path.join(scratch, 'hostile.html'));
  const seen = await hostile.page.evaluate(() => {
    const description = document.getElementById('description');
    return {
      ran: window.ran,
      scripts: document.scripts.length,
      children: description.children.length,
      text: description.textContent,
      title: document.title,
      head: [...document.head.children].map((e) => e.tagName).join(' '),
      policy: document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.content,
      tags: [...new Set([...document.body.querySelectorAll('*')].map((e) => e.tagName))].sort().join(' '),
      checkCell: document.getElementById('element-4').innerText,
      checkImages: document.querySelectorAll('#element-4 .image').length,
      shown: getComputedStyle(document.body).display,
    };
  });
  check(seen.ran === undefined, `hostile: no script ran (window.ran is ${seen.ran})`);
  check(seen.scripts === 0, `hostile: no script element (${seen.scripts})`);
  check(seen.children === 0, `hostile: the description made no element (${seen.children})`);
  check(seen.text === shownDescription, `hostile: the description is shown as text: ${seen.text}`);
  check(seen.title === 'hostile.qbsk - Liverykit preview', `hostile: the title holds only the file name (${seen.title})`);
  check(seen.policy === "default-src 'none'; img-src data:; style-src 'unsafe-inline'; form-action 'none'",
    `hostile: the page carries its Content-Security-Policy (${seen.policy})`);
  check(seen.head === 'META META META TITLE STYLE', `hostile: the head is as written (${seen.head})`);
  check(seen.tags === 'B BR DIV FIGCAPTION FIGURE H1 H2 INPUT LABEL LI P SPAN UL',
    `hostile: the body holds only the page's own elements (${seen.tags})`);
  check(seen.checkImages === 0 && /not PNG/.test(seen.checkCell),
    `hostile: the element that is no PNG is a labelled cell without an image (${seen.checkCell.replace(/\n/g, ' ')})`);
  check(seen.shown === 'block', `hostile: the page is shown (body display ${seen.shown})`);
  check(hostile.events.console.length === 0 && hostile.events.errors.length === 0,
    `hostile: no console messages (${JSON.stringify([...hostile.events.console, ...hostile.events.errors])})`);
  const loads = hostile.events.requests.filter((url) => !url.startsWith('data:') && !url.endsWith('/hostile.html'));
  check(loads.length === 0, `hostile: nothing else was loaded (${JSON.stringify(loads)})`);
  check(hostile.page.url().endsWith('/hostile.html'), `hostile: the page stayed where it is (${hostile.page.url()})`);

  // Each damaged element is labelled in its place on both docks and in its
  // cell, in words, on a background of its own that every backdrop leaves
  // readable; the cell claims no size that a damaged header gave.
  check(folderDamage !== undefined, `damaged: check names Folder's damage (${folderDamage})`);
  const damaged = await open(path.join(scratch, 'damaged.html'));
  const labels = async (tone) => damaged.page.evaluate((tone) => {
    const luminance = (colour) => {
      const [r, g, b] = colour.match(/[\d.]+/g).slice(0, 3).map((c) => {
        const v = Number(c) / 255;
        return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const contrast = (a, b) => {
      const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
      return (light + 0.05) / (dark + 0.05);
    };
    // Where an element is on the page, whatever the scrolling.
    const onPage = (element) => {
      const box = element.getBoundingClientRect();
      return { x: box.x + window.scrollX, y: box.y + window.scrollY, width: box.width, height: box.height };
    };
    const describe = (label) => {
      label.scrollIntoView({ block: 'center', inline: 'center' });
      const box = label.getBoundingClientRect();
      const background = getComputedStyle(label).backgroundColor;
      const top = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
      return {
        text: label.innerText.replace(/\s+/g, ' '),
        box: onPage(label),
        opaque: !/rgba\(.*, 0\)|transparent/.test(background),
        contrast: Math.min(...[label.querySelector('b'), label.querySelector('.state')].map(
          (part) => contrast(getComputedStyle(part).color, background))),
        onTop: label.contains(top),
        clipped: label.scrollWidth > label.clientWidth || label.scrollHeight > label.clientHeight,
      };
    };
    const backdrop = document.querySelector(`.backdrop.${tone}`);
    const place = (selector) => onPage(backdrop.querySelector(selector));
    return {
      dock: [...backdrop.querySelectorAll('.dock .absent')].map(describe),
      cells: [...document.querySelectorAll('.grid .absent')].map(describe),
      strip: place('.middle'),
      myComputer: place('.image-12'),
      openFolder: place('.image-6'),
      folderCell: document.getElementById('element-10').innerText,
      indicatorCell: document.getElementById('element-7').innerText,
      cellImages: document.querySelectorAll('#element-10 .image, #element-7 .image').length,
    };
  }, tone);
  const readable = (label) => label.opaque && label.contrast >= 4.5 && label.onTop && !label.clipped &&
    label.box.width > 0 && label.box.height > 0;
  for (const tone of ['light', 'dark']) {
    const seenOn = await labels(tone);
    const texts = seenOn.dock.map((label) => label.text).join(', ');
    check(texts === 'Indicator damaged PNG, Folder damaged PNG',
      `damaged: the ${tone} dock labels Indicator and Folder (${texts})`);
    check(seenOn.dock.every(readable),
      `damaged: the labels on the ${tone} dock are readable (${JSON.stringify(seenOn.dock)})`);
    const folder = seenOn.dock.find((label) => label.text.startsWith('Folder'));
    const indicator = seenOn.dock.find((label) => label.text.startsWith('Indicator'));
    check(folder && folder.box.x > seenOn.myComputer.x + seenOn.myComputer.width - 1 &&
        folder.box.x + folder.box.width < seenOn.openFolder.x + 1 &&
        folder.box.y < seenOn.strip.y + seenOn.strip.height && folder.box.y + folder.box.height > seenOn.strip.y,
      `damaged: on the ${tone} dock Folder's label is in the strip between MyComputer and OpenFolder ` +
        `(${JSON.stringify([folder?.box, seenOn.myComputer, seenOn.openFolder, seenOn.strip])})`);
    check(indicator && indicator.box.y >= seenOn.myComputer.y + seenOn.myComputer.height - 1,
      `damaged: on the ${tone} dock Indicator's label is under MyComputer`);
  }
  for (const background of ['checker', 'light', 'dark']) {
    await damaged.page.click(`label[for=background-${background}]`);
    const cells = (await labels('light')).cells;
    check(cells.length === 2 && cells.every(readable),
      `damaged: the labels in the grid are readable on ${background} (${JSON.stringify(cells)})`);
  }
  const cells = await labels('light');
  check(cells.cellImages === 0, `damaged: the damaged cells draw no image (${cells.cellImages})`);
  check(cells.folderCell.includes('48 × 48 pixels by its header') && cells.folderCell.includes(folderDamage) &&
      !/^\d+ × \d+ pixels$/m.test(cells.folderCell),
    `damaged: Folder's cell gives its header's size and check's words (${cells.folderCell.replace(/\n/g, ' | ')})`);
  check(!/pixels/.test(cells.indicatorCell) && /IHDR: bit depth 99/.test(cells.indicatorCell),
    `damaged: Indicator's cell gives no size, and why (${cells.indicatorCell.replace(/\n/g, ' | ')})`);
  check(damaged.events.console.length === 0 && damaged.events.errors.length === 0,
    `damaged: no console messages (${JSON.stringify([...damaged.events.console, ...damaged.events.errors])})`);

  // The grid's background follows the switch with scripts disabled.
  const switched = await browser.newPage();
  await switched.setViewport({ width: 1000, height: 800, deviceScaleFactor: 1 });
  await switched.setJavaScriptEnabled(false);
  await switched.goto(`file://${exampleHtml}`, { waitUntil: 'load' });
  // A corner of the Indicator's cell, away from its small image, measured
  // anew after each click, which may scroll the page.
  const corner = async () => {
    const cell = await (await switched.$('#element-7 .checker')).boundingBox();
    return { x: cell.x + 8, y: cell.y + 8, width: 32, height: 32 };
  };
  const checkered = await shareNotOf(switched, await corner(), [255, 255, 255]);
  check(checkered > 0.2, `switch: a checkerboard at first (${Math.round(checkered * 100)}% not white)`);
  for (const [tone, rgb] of [['dark', [31, 34, 40]], ['light', [255, 255, 255]]]) {
    await switched.click(`label[for=background-${tone}]`);
    const share = await shareNotOf(switched, await corner(), rgb);
    check(share < 0.02, `switch: the grid on ${tone} without a script (${Math.round(share * 100)}% not ${tone})`);
  }

  // The page of watch follows a saved image by itself.
  const watched = path.join(scratch, 'watched');
  fs.cpSync(example, watched, { recursive: true });
  const watch = spawn(kit, ['watch', 'blue.txt', 'blue'], { cwd: watched, stdio: ['ignore', 'ignore', 'pipe'] });
  let watchErr = '';
  watch.stderr.on('data', (data) => (watchErr += data));
  const ended = new Promise((resolve) => watch.on('exit', (code, signal) => resolve({ code, signal })));
  try {
    const livePage = path.join(watched, 'blue.html');
    check(await eventually(() => fs.existsSync(livePage)), `watch: the page is written (${watchErr})`);
    const live = await open(livePage);
    const head = await live.page.evaluate(() => [...document.head.children].map((e) => e.tagName).join(' '));
    check(head === 'META META META META TITLE STYLE', `watch: the head adds only the refresh (${head})`);
    const saved = fs.readFileSync(path.join(watched, 'recycler.png'));
    fs.writeFileSync(path.join(watched, '.mycomputer.png.swp'), saved);
    fs.renameSync(path.join(watched, '.mycomputer.png.swp'), path.join(watched, 'mycomputer.png'));
    const wanted = `data:image/png;base64,${saved.toString('base64')}`;
    const shown = await eventually(async () => {
      const [image] = await drawnImages(live.page, '#element-12 .image');
      return image.url === wanted && image.decoded && image;
    });
    check(shown, `watch: the open page shows the saved MyComputer by itself (${watchErr})`);
    check(live.events.errors.length === 0, `watch: no errors on the page (${JSON.stringify(live.events.errors)})`);
  } finally {
    watch.kill('SIGTERM');
  }
  const { code, signal } = await ended;
  check(code === 0, `watch: ends with status 0 on SIGTERM (${code}, ${signal})`);
} finally {
  await browser.close();
  fs.rmSync(scratch, { recursive: true, force: true });
}

finish();
