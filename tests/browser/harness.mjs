// What the browser tests share: Chromium found or the test skipped, one
// headless browser as this workplace can run it, checks counted, and waits
// for a page to reach a state.

import fs from 'node:fs';

const chromium = process.env.CHROMIUM || '/usr/bin/chromium';

// Exits 77 (skipped) saying why, unless the run must not skip: a
// screenshot was asked for, or LIVERYPRESS_REQUIRE_BROWSER is set, as in CI;
// then it fails.
function skip(why, screenshot) {
  if (screenshot) {
    console.error(`cannot take the screenshot: ${why}`);
    process.exit(1);
  }
  if (process.env.LIVERYPRESS_REQUIRE_BROWSER) {
    console.error(`FAIL: ${why} (LIVERYPRESS_REQUIRE_BROWSER is set)`);
    process.exit(1);
  }
  console.log(`SKIPPED: ${why}`);
  process.exit(77);
}

// puppeteer-core, once Chromium and it are known to be there; else the
// test is skipped, before it has made anything.
export async function loadPuppeteer({ screenshot = false } = {}) {
  if (!fs.existsSync(chromium)) {
    skip(`no Chromium at ${chromium} (Debian: apt-get install chromium)`, screenshot);
  }
  try {
    return (await import('puppeteer-core')).default;
  } catch {
    skip('puppeteer-core is not installed (run: npm ci --prefix tests/browser)', screenshot);
  }
  return undefined;
}

// Headless Chromium with a profile of its own in `profile`, as this
// workplace runs it: no network of its own, nothing to sync.
export function launchBrowser(puppeteer, profile) {
  return puppeteer.launch({
    executablePath: chromium,
    ignoreDefaultArgs: true,
    args: [
      '--headless',
      '--disable-gpu',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      `--user-data-dir=${profile}`,
      // Chromium will not start as root with its sandbox; users are not root.
      ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
    ],
  });
}

let failures = 0;

export function check(condition, what) {
  console.log(`${condition ? 'ok  ' : 'FAIL'} ${what}`);
  if (!condition) {
    failures++;
  }
}

// Ends the test: status 1 when a check failed.
export function finish() {
  if (failures > 0) {
    console.error(`${failures} check(s) failed`);
    process.exit(1);
  }
  console.log('all checks passed');
}

// Waits for `probe` to give a truthy value, up to `milliseconds`; a call
// that throws (a page reloading under it) counts as not yet. False when it
// never does.
export async function eventually(probe, milliseconds = 20000) {
  const until = Date.now() + milliseconds;
  while (Date.now() < until) {
    try {
      const value = await probe();
      if (value) {
        return value;
      }
    } catch {
      // not yet
    }
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  return false;
}
