// The installer window's part, played in Debian's chromium with the program's own steps: the page
// loads bare from the window's initial URL; the bridge's binding script runs, posting each call as
// the window's web view would; once the page has called ready(), the dressing scripts run in the
// order the window runs them. The steps come from page-host-steps, which runs the program's code;
// the only stand-in is the message channel, which records the posted calls.
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const defaultEndpoint = process.env.ORVELLA_DEFAULT_API_URL;
export const artifactsDir = process.env.ORVELLA_ARTIFACTS_DIR;

// { url, bind, dressing: [script, ...], progress: [{ text, done, total, script }, ...] }
export const host = readSteps();

function readSteps() {
    const tool = process.env.ORVELLA_PAGE_HOST_STEPS;
    if (!tool) throw new Error('ORVELLA_PAGE_HOST_STEPS must name the built page-host-steps');
    const dir = mkdtempSync(join(tmpdir(), 'orvella-steps-'));
    try {
        const file = join(dir, 'steps.json');
        execFileSync(tool, [file], { stdio: ['ignore', 'ignore', 'inherit'] });
        return JSON.parse(readFileSync(file, 'utf8'));
    } finally {
        rmSync(dir, { recursive: true, force: true });
    }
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

// Gives the page the bridge object through the program's binding script, with a message channel
// that records each posted call in window.bridgeCalls as [method, ...arguments].
export async function bindBridge(page) {
    await page.evaluate((bindScript) => {
        window.bridgeCalls = [];
        window.webkit = {
            messageHandlers: {
                ipc: {
                    postMessage(text) {
                        const call = JSON.parse(text);
                        window.bridgeCalls.push([call.method, ...call.args]);
                    },
                },
            },
        };
        (0, eval)(bindScript);
    }, host.bind);
}

export function bridgeCalls(page) {
    return page.evaluate(() => window.bridgeCalls);
}

// What the window does once the page has called ready(): each script in the page's global scope.
export async function dress(page) {
    for (const script of host.dressing) {
        await page.evaluate((text) => { (0, eval)(text); }, script);
    }
}

// A page as the window shows it: bare, then bound, then (unless told otherwise) dressed.
export async function openInstaller(context, { dressed = true } = {}) {
    const page = await context.newPage();
    await page.goto(host.url);
    await bindBridge(page);
    await page.waitForFunction(() => window.bridgeCalls.length > 0);
    if (dressed) await dress(page);
    return page;
}
