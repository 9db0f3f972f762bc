#include "kit/studio/page.h"

#include "kit/preview.h"

namespace kit {

const std::string_view StudioPage = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Liverykit studio</title>
<link rel="stylesheet" href="/studio.css">
<script src="/studio.js" defer></script>
</head>
<body>
<header class="bar">
<h1>Liverykit studio <span id="skin-name" class="skin-name"></span></h1>
<span id="status" class="status" role="status"></span>
<a id="download" class="button" href="/skin" download hidden>Download the skin</a>
</header>
<section id="begin" class="begin" hidden>
<h2>This folder has no skin yet</h2>
<p>Begin from the bundled example and change its images one by one, or from the images already in the folder.</p>
<button id="begin-example" type="button">Begin from the example</button>
<button id="begin-images" type="button" hidden>Begin from the images in this folder</button>
</section>
<main id="editor" hidden>
<section class="stage">
<div class="switch" id="background-switch">
<span>Background:</span>
<label><input type="radio" name="background" value="light"> light</label>
<label><input type="radio" name="background" value="dark"> dark</label>
<label><input type="radio" name="background" value="checker"> checkerboard</label>
</div>
<div id="backdrop" class="backdrop light"><div id="dock" class="dock"></div><div id="tray" class="tray"></div></div>
<div id="failure" class="failed" hidden></div>
<ul id="other-findings" class="findings"></ul>
</section>
<section class="describe">
<label for="description">Description</label>
<div class="description-row"><input id="description" type="text" spellcheck="true" autocomplete="off"><button id="save-description" type="button">Save</button></div>
</section>
<p class="hint">Drop a PNG on a slot, or choose one, to set that element. Every open tab follows.</p>
<section id="slots" class="slots"></section>
</main>
</body>
</html>
)";

const std::string_view StudioScript = R"JS('use strict';
(function () {
  const $ = (id) => document.getElementById(id);
  let state = null;
  const status = $('status');

  // The token came in the address: the cookie carries it from now on.
  if (location.search.includes('token=')) {
    history.replaceState(null, '', '/');
  }

  function say(text, bad) {
    status.textContent = text;
    status.classList.toggle('bad', !!bad);
  }

  function chooseBackground(tone) {
    const backdrop = $('backdrop');
    backdrop.classList.remove('light', 'dark', 'checker');
    backdrop.classList.add(tone);
    for (const input of document.querySelectorAll('input[name=background]')) {
      input.checked = input.value === tone;
    }
    try { localStorage.setItem('studio-background', tone); } catch (e) { /* private mode */ }
  }

  function imageUrl(element) {
    return '/image/' + state.elements[element].name + '?v=' + state.version;
  }

  function placed(image, extraClass) {
    const name = state.elements[image.element].name;
    if (!image.width) {
      const absent = document.createElement('span');
      absent.className = 'absent';
      absent.textContent = name;
      return absent;
    }
    const img = document.createElement('img');
    img.className = 'image' + (extraClass ? ' ' + extraClass : '');
    img.alt = name;
    img.title = name;
    img.width = image.width;
    img.height = image.height;
    img.src = imageUrl(image.element);
    img.dataset.element = name;
    return img;
  }

  function drawDock() {
    const dock = $('dock');
    const tray = $('tray');
    dock.replaceChildren();
    tray.replaceChildren();
    if (!state.dock) {
      dock.textContent = 'No skin yet: ' + (state.failure || 'set its images');
      return;
    }
    const layout = state.dock;
    dock.append(placed(layout.left));
    const middle = document.createElement('div');
    middle.className = 'middle';
    middle.id = 'middle';
    middle.style.height = layout.height + 'px';
    if (state.elements[layout.middle].size) {
      middle.style.backgroundImage = 'url("' + imageUrl(layout.middle) + '")';
    }
    for (const item of layout.items) {
      if (!item.icon) {
        middle.append(placed(item.image));
        continue;
      }
      const holder = document.createElement('span');
      holder.className = 'item';
      holder.append(placed(item.image));
      if (item.indicator) {
        holder.append(placed(item.indicator));
      }
      middle.append(holder);
    }
    dock.append(middle, placed(layout.right));
    for (const image of layout.tray) {
      const figure = document.createElement('figure');
      const caption = document.createElement('figcaption');
      caption.textContent = state.elements[image.element].name;
      figure.append(placed(image), caption);
      tray.append(figure);
    }
  }

  function findingList(findings) {
    const list = document.createElement('ul');
    list.className = 'findings';
    for (const finding of findings) {
      const item = document.createElement('li');
      item.className = finding.level;
      item.textContent = finding.text;
      list.append(item);
    }
    return list;
  }

  async function send(method, path, body, type) {
    const headers = type ? { 'Content-Type': type } : {};
    try {
      const response = await fetch(path, { method, body, headers, credentials: 'same-origin' });
      const answer = await response.json().catch(() => ({}));
      if (!response.ok) {
        say(answer.error || ('the studio answered ' + response.status), true);
        return false;
      }
      return true;
    } catch (e) {
      say('the studio cannot be reached: ' + e.message, true);
      return false;
    }
  }

  async function upload(element, file) {
    if (!file) {
      return;
    }
    say('Setting ' + element + ' from ' + file.name + '…');
    if (await send('PUT', '/image/' + element, file, 'image/png')) {
      say(element + ' set from ' + file.name);
    }
  }

  function slot(element, index) {
    const figure = document.createElement('figure');
    figure.className = 'slot';
    figure.id = 'slot-' + element.name;
    figure.dataset.element = element.name;
    const view = document.createElement('div');
    view.className = 'checker';
    if (element.size) {
      const img = document.createElement('img');
      img.src = imageUrl(index);
      img.alt = element.name;
      view.append(img);
    } else {
      const absent = document.createElement('span');
      absent.className = 'absent';
      absent.textContent = 'drop a PNG';
      view.append(absent);
    }
    const caption = document.createElement('figcaption');
    const title = document.createElement('b');
    title.textContent = element.name;
    const role = document.createElement('span');
    role.className = 'role';
    role.textContent = element.role;
    const facts = document.createElement('span');
    facts.className = 'facts';
    facts.textContent = (element.size ? element.size : 'not in the skin') +
      (element.file ? ' · ' + element.file : '') +
      (element.exampleSize ? ' · example ' + element.exampleSize : '');
    const pick = document.createElement('label');
    pick.className = 'button pick';
    pick.textContent = 'Choose…';
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = 'image/png';
    input.hidden = true;
    input.addEventListener('change', () => upload(element.name, input.files[0]));
    pick.append(input);
    caption.append(title, role, facts, pick, findingList(element.findings));
    figure.append(view, caption);
    figure.classList.toggle('has-error', element.findings.some((f) => f.level === 'error'));
    figure.addEventListener('dragover', (event) => {
      event.preventDefault();
      figure.classList.add('over');
    });
    figure.addEventListener('dragleave', () => figure.classList.remove('over'));
    figure.addEventListener('drop', (event) => {
      event.preventDefault();
      figure.classList.remove('over');
      upload(element.name, event.dataTransfer.files[0]);
    });
    return figure;
  }

  function render(next) {
    state = next;
    document.body.dataset.version = String(state.version);
    $('begin').hidden = state.configured;
    $('editor').hidden = !state.configured;
    $('begin-images').hidden = !state.imagesInFolder;
    $('skin-name').textContent = state.skin;
    $('download').hidden = !state.skinReady;
    $('download').setAttribute('download', state.skin);
    if (!state.configured) {
      return;
    }
    const description = $('description');
    if (document.activeElement !== description) {
      description.value = state.description;
    }
    drawDock();
    const failure = $('failure');
    failure.hidden = !state.failure;
    failure.textContent = state.failure;
    const other = findingList(state.other);
    other.id = 'other-findings';
    $('other-findings').replaceWith(other);
    $('slots').replaceChildren(...state.elements.map(slot));
  }

  function listen() {
    const events = new EventSource('/events');
    events.onmessage = (event) => render(JSON.parse(event.data));
    events.onerror = () => say('the studio has stopped, or is not reachable', true);
    events.onopen = () => { if (status.classList.contains('bad')) say(''); };
  }

  document.addEventListener('DOMContentLoaded', () => {
    let tone = 'light';
    try { tone = localStorage.getItem('studio-background') || 'light'; } catch (e) { /* none */ }
    chooseBackground(tone);
    for (const input of document.querySelectorAll('input[name=background]')) {
      input.addEventListener('change', () => chooseBackground(input.value));
    }
    $('begin-example').addEventListener('click', () => send('POST', '/begin/example', ''));
    $('begin-images').addEventListener('click', () => send('POST', '/begin/images', ''));
    const saveDescription = async () => {
      if (await send('PUT', '/description', $('description').value, 'text/plain; charset=utf-8')) {
        say('Description saved');
      }
    };
    $('save-description').addEventListener('click', saveDescription);
    $('description').addEventListener('keydown', (event) => {
      if (event.key === 'Enter') saveDescription();
    });
    // A file dropped beside a slot is not opened by the browser.
    document.addEventListener('dragover', (event) => event.preventDefault());
    document.addEventListener('drop', (event) => event.preventDefault());
    listen();
  });
})();
)JS";

std::string StudioStyle() {
  return std::string(PreviewStyleRules) + R"CSS(
body { margin: 0; }
.bar { display: flex; align-items: center; gap: 16px; padding: 14px 24px; background: #fff;
  border-bottom: 1px solid #d4d7dc; position: sticky; top: 0; z-index: 1; }
.bar h1 { margin: 0; font-size: 1.2em; flex: none; }
.skin-name { font-weight: normal; color: #6b6f76; margin-left: 6px; }
.status { flex: 1; color: #2b6a3a; font-size: 0.9em; overflow-wrap: anywhere; }
.status.bad { color: #b3261e; }
main, .begin { padding: 8px 24px 32px; }
.begin { max-width: 40em; }
.button, button { display: inline-block; padding: 6px 14px; border-radius: 6px;
  border: 1px solid #9aa1ab; background: #f3f4f6; color: #1d1f22; font: inherit;
  font-size: 0.9em; text-decoration: none; cursor: pointer; }
.button:hover, button:hover { background: #e6e8eb; }
.stage { margin: 16px 0; }
.backdrop { padding: 40px 28px 24px; transition: background 0.2s; }
.checker, .backdrop.checker { background: repeating-conic-gradient(#d9dcdf 0 25%, #fff 0 50%)
  0 0 / 16px 16px; }
.backdrop.checker { color: #1d1f22; }
.middle { background-repeat: repeat-x; background-size: auto 100%; }
.describe { margin: 20px 0 8px; }
.describe label { display: block; font-weight: 600; margin-bottom: 4px; }
.description-row { display: flex; gap: 8px; max-width: 48em; }
.description-row input { flex: 1; font: inherit; padding: 6px 8px; border: 1px solid #9aa1ab;
  border-radius: 6px; }
.hint { color: #6b6f76; font-size: 0.9em; }
.slots { display: grid; grid-template-columns: repeat(auto-fill, minmax(230px, 1fr)); gap: 12px; }
.slot { margin: 0; border: 1px solid #d4d7dc; border-radius: 8px; background: #fff;
  overflow: hidden; display: flex; flex-direction: column; }
.slot.over { outline: 3px solid #2f6fde; outline-offset: -3px; }
.slot.has-error { border-color: #b3261e; }
.slot .checker { min-height: 96px; display: flex; align-items: center; justify-content: center;
  padding: 8px; overflow: auto; }
.slot .checker img { max-width: 100%; image-rendering: pixelated; }
.slot figcaption { padding: 8px 10px 10px; display: flex; flex-direction: column; gap: 3px;
  font-size: 0.88em; }
.slot .role { color: #1d1f22; }
.slot .facts { color: #6b6f76; font-variant-numeric: tabular-nums; }
.slot .pick { align-self: flex-start; margin-top: 4px; }
.slot .findings { margin: 4px 0 0; }
.stage .findings:empty { display: none; }
.failed { margin-top: 12px; }
)CSS";
}

}  // namespace kit
