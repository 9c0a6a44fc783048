// A stand-in for the installer window: Debian's chromium shows the built page the way the window
// does, bare from a data URL first, then, once the page has found a bridge object and called
// ready(), dressed with the page's style sheets, scripts and pictures in the window's order. The
// bridge object only records the calls the page makes.
import { chromium } from 'playwright-core';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const pageDir = process.env.ORVELLA_PAGE_DIR;
if (!pageDir) throw new Error('ORVELLA_PAGE_DIR must name the folder holding the built www/ tree');

export const defaultEndpoint = process.env.ORVELLA_DEFAULT_API_URL;
export const artifactsDir = process.env.ORVELLA_ARTIFACTS_DIR;

export function asset(path) {
    return readFileSync(join(pageDir, path));
}

// The window's initial URL: every byte but letters, digits and -_.~$&+:=@ as %XX.
export function pageDataUrl(html) {
    const kept = /[A-Za-z0-9\-_.~$&+:=@]/;
    let encoded = '';
    for (const byte of html) {
        const character = String.fromCharCode(byte);
        encoded += byte < 0x80 && kept.test(character)
            ? character
            : '%' + byte.toString(16).toUpperCase().padStart(2, '0');
    }
    return 'data:text/html,' + encoded;
}

export async function launchBrowser() {
    const profile = mkdtempSync(join(tmpdir(), 'orvella-page-'));
    const context = await chromium.launchPersistentContext(profile, {
        executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
        headless: true,
        args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
            '--disable-background-networking', '--disable-component-update', '--disable-sync'],
        viewport: { width: 800, height: 600 },
        timeout: 60000,
    });
    return {
        context,
        async close() {
            await context.close();
            rmSync(profile, { recursive: true, force: true });
        },
    };
}

// Installs the recording bridge as window.ipc; window.bridgeCalls lists [method, ...arguments].
export async function bindBridge(page) {
    await page.evaluate(() => {
        window.bridgeCalls = [];
        const record = (method) => (...args) => { window.bridgeCalls.push([method, ...args]); };
        window.ipc = {
            ready: record('ready'),
            log: record('log'),
            saveConnectionDetails: record('saveConnectionDetails'),
            install: record('install'),
            uninstall: record('uninstall'),
        };
    });
}

export function bridgeCalls(page) {
    return page.evaluate(() => window.bridgeCalls);
}

// Runs a script in the page's global scope, as the window's script evaluation does.
function evaluateScript(page, source) {
    return page.evaluate((text) => { (0, eval)(text); }, source);
}

function addStyleSheet(page, css) {
    return page.evaluate((text) => {
        const style = document.createElement('style');
        style.textContent = text;
        document.head.appendChild(style);
    }, css);
}

function pictureUrl(path) {
    return 'data:image/png;base64, ' + asset(path).toString('base64');
}

// What the window does once the page has called ready().
export async function dress(page) {
    for (const sheet of ['www/css/reset.css', 'www/css/materialize.min.css', 'www/css/style.css']) {
        await addStyleSheet(page, asset(sheet).toString('utf8'));
    }
    for (const script of ['www/js/jquery-3.4.0.min.js', 'www/js/materialize.min.js', 'www/js/app.js']) {
        await evaluateScript(page, asset(script).toString('utf8'));
    }
    await evaluateScript(page, `$('#logo').attr('src', '${pictureUrl('www/img/logo.png')}')`);
    await evaluateScript(page,
        `$('.checkIcon').each(function() { $(this).attr('src', '${pictureUrl('www/img/check.png')}'); })`);
    await evaluateScript(page,
        `$('.errorIcon').each(function() { $(this).attr('src', '${pictureUrl('www/img/error.png')}'); })`);
}

// A page as the window shows it: bare, then bound, then (unless told otherwise) dressed.
export async function openInstaller(context, { dressed = true } = {}) {
    const page = await context.newPage();
    await page.goto(pageDataUrl(asset('www/index.html')));
    await bindBridge(page);
    await page.waitForFunction(() => window.bridgeCalls.length > 0);
    if (dressed) await dress(page);
    return page;
}
