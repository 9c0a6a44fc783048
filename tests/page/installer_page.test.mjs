// The installer page in a real browser, loaded, bound and dressed with the installer window's own
// steps, its bridge calls recorded. Screenshots of the main states go to $ORVELLA_ARTIFACTS_DIR
// when it is set.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';

import {
    artifactsDir, bindBridge, bridgeCalls, defaultEndpoint, host, launchBrowser, openInstaller,
} from './host.mjs';

const FIELDS = ['url', 'username', 'password', 'appkey', 'token', 'orvellaApiUrl'];
const UNREACHABLE = 'Cannot reach SolarWinds server (during alert fetch)';
const LONGEST_ERROR = 'Error parsing response from SolarWinds server (during action creation)';
// A re-install whose settings differ from the existing actions' in every way.
const LONGEST_DRIFT = 'Existing Orvella actions were installed with a different app key, API token, '
    + 'API URL, request URL and request body; run install --replace to replace them';
const CONFIRM_TEXT = 'Are you sure you want to UNINSTALL the Orvella SolarWinds integration?';
const ENTRIES = {
    url: 'https://orion.example.net:17774',
    username: 'admin',
    password: 's3cret pass',
    appkey: 'app-key-1',
    token: 'token-2',
};

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

async function withInstaller(options, body) {
    const page = await openInstaller(browser.context, options);
    try {
        await body(page);
    } finally {
        await page.close();
    }
}

// What the user sees of the form: values, locks, and which status blocks are shown.
function formState(page) {
    return page.evaluate((fields) => {
        const shown = (id) => document.getElementById(id).getClientRects().length > 0;
        return {
            values: fields.map((id) => document.getElementById(id).value),
            fieldsEnabled: fields.map((id) => !document.getElementById(id).disabled),
            buttonsEnabled: ['install', 'uninstall'].map(
                (id) => !document.getElementById(id).classList.contains('disabled')),
            shown: ['spinnerWrapper', 'installError', 'installSuccess', 'uninstallError',
                'uninstallSuccess'].filter(shown),
            status: document.getElementById('processingStatus').textContent,
        };
    }, FIELDS);
}

function expectLocks(state, { fields, buttons }) {
    assert.deepEqual(state.fieldsEnabled, FIELDS.map(() => fields), 'fields enabled');
    assert.deepEqual(state.buttonsEnabled, [buttons, buttons], 'buttons enabled');
}

// Types into a field; `commit` moves the focus on, which fires the field's change event.
async function typeInto(page, id, text, { commit = true } = {}) {
    await page.click(`#${id}`);
    await page.keyboard.type(text);
    if (commit) await page.keyboard.press('Tab');
}

async function clearField(page, id) {
    await page.click(`#${id}`);
    await page.keyboard.press('Control+A');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Tab');
}

// As a user with a mouse: clicking the next field, and finally the heading, commits each entry.
async function fillForm(page, entries = ENTRIES) {
    for (const [id, text] of Object.entries(entries)) await typeInto(page, id, text, { commit: false });
    await page.click('#header h4');
}

// A click where the user would click, whether or not the button takes pointer events.
async function clickWithMouse(page, selector) {
    const box = await page.locator(selector).boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
}

async function answerConfirmation(page, accept) {
    const questions = [];
    page.once('dialog', async (dialog) => {
        questions.push([dialog.type(), dialog.message()]);
        await (accept ? dialog.accept() : dialog.dismiss());
    });
    await page.click('#uninstall');
    return questions;
}

// Every visible element inside the 800 x 600 container, and nothing to scroll.
async function expectLayoutFits(page) {
    const layout = await page.evaluate(() => {
        const outer = document.getElementById('container').getBoundingClientRect();
        const outside = [];
        for (const element of document.querySelectorAll('#container *')) {
            if (element.getClientRects().length === 0 || element.closest('.waves-ripple')) continue;
            const box = element.getBoundingClientRect();
            if (box.left < outer.left || box.top < outer.top || box.right > outer.right + 0.5 ||
                box.bottom > outer.bottom + 0.5) {
                outside.push(`${element.tagName}#${element.id}.${element.className}`);
            }
        }
        const heading = document.querySelector('#header h4');
        const statusRight = document.getElementById('processing').getBoundingClientRect().right;
        const buttonsLeft = document.getElementById('installButtons').getBoundingClientRect().left;
        return {
            statusClearOfButtons: statusRight <= buttonsLeft,
            container: [outer.left, outer.top, outer.width, outer.height],
            scroll: [document.documentElement.scrollWidth, document.documentElement.scrollHeight],
            outside,
            headingLines: Math.round(heading.getBoundingClientRect().height /
                parseFloat(getComputedStyle(heading).lineHeight)),
        };
    });
    assert.deepEqual(layout.container, [0, 0, 800, 600]);
    assert.deepEqual(layout.scroll, [800, 600]);
    assert.deepEqual(layout.outside, []);
    assert.ok(layout.statusClearOfButtons, 'the status area stays left of the buttons');
    assert.equal(layout.headingLines, 1, 'the title stays on one line');
}

async function screenshot(page, name) {
    if (!artifactsDir) return;
    mkdirSync(artifactsDir, { recursive: true });
    // Waits for the buttons' colour transitions to end (the bar's stripe runs forever, so only
    // transitions count; one cancelled on the way settles too).
    await page.evaluate(() => Promise.allSettled(document.getAnimations()
        .filter((animation) => animation instanceof CSSTransition)
        .map((animation) => animation.finished)));
    await page.screenshot({ path: join(artifactsDir, `${name}.png`) });
}

// A picture that fails to load reports it in a task queued in creation order: once a later one has
// reported, a picture injected through markup would have run its error handler.
async function expectNothingInjected(page) {
    await page.evaluate(() => new Promise((resolve) => {
        const probe = new Image();
        probe.onerror = resolve;
        probe.src = 'x';
    }));
    assert.equal(await page.evaluate(() => window.injected), undefined);
}

// Counts the clicks that reach the document; every handler of a click has run once it is counted
// and the page has moved on to the next task.
async function countClicks(page) {
    await page.evaluate(() => {
        window.clicksSeen = 0;
        document.addEventListener('click', () => { window.clicksSeen += 1; }, true);
    });
}

// Records the dialogs the page opens (Playwright would otherwise dismiss them unseen).
function recordDialogs(page) {
    const dialogs = [];
    page.on('dialog', async (dialog) => {
        dialogs.push(dialog.message());
        await dialog.dismiss();
    });
    return dialogs;
}

describe('before the host has dressed the page', () => {
    test('the page polls for the bridge and calls ready once it appears, once', async () => {
        const page = await browser.context.newPage();
        try {
            // Counts the page's polls: each schedules the next, and none is left once it stops.
            await page.addInitScript(() => {
                const schedule = window.setTimeout;
                window.polls = { scheduled: 0, pending: 0 };
                window.setTimeout = (run, delay, ...args) => {
                    if (typeof run !== 'function' || run.name !== 'waitForIPCLoad') {
                        return schedule(run, delay, ...args);
                    }
                    window.polls.scheduled += 1;
                    window.polls.pending += 1;
                    return schedule(() => { window.polls.pending -= 1; run(...args); }, delay);
                };
            });
            await page.goto(host.url);
            await page.waitForFunction(() => window.polls.scheduled >= 5);  // polls without a bridge
            await bindBridge(page);
            await page.waitForFunction(() => window.bridgeCalls.length > 0);
            assert.deepEqual(await bridgeCalls(page), [['ready']]);
            assert.equal(await page.evaluate(() => window.polls.pending), 0, 'the polling stopped');
        } finally {
            await page.close();
        }
    });

    test('bare page: fields enabled, buttons marked disabled, clicks do nothing', async () => {
        await withInstaller({ dressed: false }, async (page) => {
            const state = await formState(page);
            expectLocks(state, { fields: true, buttons: false });
            assert.equal(await page.evaluate(() => typeof window.jQuery), 'undefined');
            await countClicks(page);
            await clickWithMouse(page, '#install');
            await clickWithMouse(page, '#uninstall');
            await page.waitForFunction(() => window.clicksSeen === 2);
            assert.deepEqual(await bridgeCalls(page), [['ready']]);
        });
    });
});

describe('dressed page', () => {
    test('starts incomplete with the default endpoint, styled and pictured, within 800 x 600',
        async () => {
            await withInstaller({}, async (page) => {
                const state = await formState(page);
                assert.deepEqual(state.values, ['', '', '', '', '', defaultEndpoint]);
                assert.equal(await page.getAttribute('#orvellaApiUrl', 'placeholder'), defaultEndpoint);
                expectLocks(state, { fields: true, buttons: false });
                assert.deepEqual(state.shown, []);

                const pictures = await page.evaluate(() => [...document.querySelectorAll('img')].map(
                    (img) => [img.id || img.className, img.naturalWidth, img.naturalHeight]));
                assert.deepEqual(pictures, [['logo', 94, 84], ['errorIcon', 120, 120],
                    ['checkIcon', 120, 120], ['errorIcon', 120, 120], ['checkIcon', 120, 120]]);

                // Footer: status on the left, Uninstall then Install on the right.
                const left = async (selector) => (await page.locator(selector).boundingBox()).x;
                assert.ok(await left('#processing') < await left('#uninstall'));
                assert.ok(await left('#uninstall') < await left('#install'));
                await expectLayoutFits(page);
                await screenshot(page, 'dressed');
            });
        });

    test('buttons enable only once url and username have both fired change', async () => {
        await withInstaller({}, async (page) => {
            const buttons = async () => (await formState(page)).buttonsEnabled;
            await typeInto(page, 'url', ENTRIES.url, { commit: false });
            await typeInto(page, 'password', 'typed before the user name');
            await typeInto(page, 'appkey', 'k');
            await typeInto(page, 'token', 't');
            assert.deepEqual(await buttons(), [false, false], 'url committed, username empty');
            await typeInto(page, 'username', ENTRIES.username, { commit: false });
            assert.deepEqual(await buttons(), [false, false], 'username typed, not yet committed');
            await page.keyboard.press('Tab');
            assert.deepEqual(await buttons(), [true, true]);
            assert.deepEqual(await bridgeCalls(page), [['ready']]);
        });
    });

    test('emptying the endpoint alone keeps the buttons; the next url change disables them',
        async () => {
            await withInstaller({}, async (page) => {
                await fillForm(page, { url: ENTRIES.url, username: ENTRIES.username });
                await clearField(page, 'orvellaApiUrl');
                assert.deepEqual((await formState(page)).buttonsEnabled, [true, true]);
                await typeInto(page, 'url', '/');
                assert.deepEqual((await formState(page)).buttonsEnabled, [false, false]);
                await typeInto(page, 'orvellaApiUrl', 'https://x.example/oim');
                assert.deepEqual((await formState(page)).buttonsEnabled, [false, false]);
                await typeInto(page, 'username', '2');
                assert.deepEqual((await formState(page)).buttonsEnabled, [true, true]);
            });
        });

    test('emptying url or username disables the buttons again', async () => {
        await withInstaller({}, async (page) => {
            for (const id of ['url', 'username']) {
                await fillForm(page, { url: 'u', username: 'n' });
                assert.deepEqual((await formState(page)).buttonsEnabled, [true, true]);
                await clearField(page, id);
                assert.deepEqual((await formState(page)).buttonsEnabled, [false, false], id);
                await typeInto(page, id, 'again');
            }
        });
    });
});

describe('install', () => {
    test('sends the six values in order, then install, and shows the working state', async () => {
        await withInstaller({}, async (page) => {
            await fillForm(page);
            await page.click('#install');
            assert.deepEqual(await bridgeCalls(page), [
                ['ready'],
                ['saveConnectionDetails', ENTRIES.url, ENTRIES.username, ENTRIES.password,
                    ENTRIES.appkey, ENTRIES.token, defaultEndpoint],
                ['install'],
            ]);
            const state = await formState(page);
            expectLocks(state, { fields: false, buttons: false });
            assert.deepEqual(state.shown, ['spinnerWrapper']);
            assert.equal(state.status, 'Installing SolarWinds integration...');
            await expectLayoutFits(page);
            await screenshot(page, 'working');

            const dialogs = recordDialogs(page);
            await countClicks(page);
            await clickWithMouse(page, '#install');
            await clickWithMouse(page, '#uninstall');
            await page.evaluate(() => document.getElementById('install').click());
            await page.waitForFunction(() => window.clicksSeen === 3);
            assert.equal((await bridgeCalls(page)).length, 3, 'a locked form starts nothing');
            assert.deepEqual(dialogs, [], 'a locked Uninstall asks nothing');
        });
    });

    test('empty secrets are sent as empty texts', async () => {
        await withInstaller({}, async (page) => {
            await fillForm(page, { url: 'https://127.0.0.1:17778', username: 'u' });
            await page.click('#install');
            assert.deepEqual((await bridgeCalls(page))[1],
                ['saveConnectionDetails', 'https://127.0.0.1:17778', 'u', '', '', '', defaultEndpoint]);
        });
    });

    test('success is final: the form stays locked', async () => {
        await withInstaller({}, async (page) => {
            const dialogs = recordDialogs(page);
            await fillForm(page);
            await page.click('#install');
            await page.evaluate(() => installSuccess());
            const state = await formState(page);
            expectLocks(state, { fields: false, buttons: false });
            assert.deepEqual(state.shown, ['installSuccess']);
            assert.equal(await page.textContent('#installSuccess h6'),
                'SolarWinds integration successfully installed!');
            await expectLayoutFits(page);
            await screenshot(page, 'installed');

            await countClicks(page);
            await clickWithMouse(page, '#install');
            await clickWithMouse(page, '#uninstall');
            await page.waitForFunction(() => window.clicksSeen === 2);
            expectLocks(await formState(page), { fields: false, buttons: false });
            assert.equal((await bridgeCalls(page)).length, 3);
            assert.deepEqual(dialogs, [], 'a locked Uninstall asks nothing');
        });
    });

    test('failure shows the host text, keeps the values and unlocks the whole form', async () => {
        await withInstaller({}, async (page) => {
            await fillForm(page);
            await clearField(page, 'orvellaApiUrl');  // the enabling rule would now say no
            await page.click('#install');
            await page.evaluate((text) => installError(text), UNREACHABLE);
            const state = await formState(page);
            assert.deepEqual(state.shown, ['installError']);
            assert.equal(await page.textContent('#installErrorMessage'), UNREACHABLE);
            expectLocks(state, { fields: true, buttons: true });
            assert.deepEqual(state.values, [...Object.values(ENTRIES), '']);
            await expectLayoutFits(page);
            await screenshot(page, 'failed');

            // Trying again hides the old error at once.
            await page.click('#install');
            const retry = await formState(page);
            assert.deepEqual(retry.shown, ['spinnerWrapper']);
            expectLocks(retry, { fields: false, buttons: false });
            assert.deepEqual((await bridgeCalls(page)).slice(3).map((call) => call[0]),
                ['saveConnectionDetails', 'install']);
        });
    });

    test('the longest error sentences fit beside their icon', async () => {
        await withInstaller({}, async (page) => {
            await fillForm(page);
            for (const [text, name] of [[LONGEST_ERROR, 'failed-long-text'],
                [LONGEST_DRIFT, 'failed-settings-differ']]) {
                await page.click('#install');
                await page.evaluate((message) => installError(message), text);
                assert.equal(await page.textContent('#installErrorMessage'), text);
                await expectLayoutFits(page);
                await screenshot(page, name);
            }
        });
    });

    test('a hint shows as text on a line of its own under the error text', async () => {
        await withInstaller({}, async (page) => {
            const hint = 'Hint: the <b>server</b> refused the user name or password.';
            await fillForm(page);
            await page.click('#install');
            await page.evaluate(([text, more]) => installError(text, more), [UNREACHABLE, hint]);
            assert.equal(await page.textContent('#installErrorMessage'), UNREACHABLE);
            assert.equal(await page.textContent('#installError .hint'), hint);
            assert.equal(await page.locator('#installError .hint *').count(), 0);
            const message = await page.locator('#installErrorMessage').boundingBox();
            const shown = await page.locator('#installError .hint').boundingBox();
            assert.ok(shown.y >= message.y + message.height, 'below the error text');
            assert.ok(Math.abs(shown.x - message.x) < 1, 'starting where the error text starts');
            await expectLayoutFits(page);
            await screenshot(page, 'failed-with-hint');

            // The next failure shows its own hint or none, never the old one.
            await page.click('#install');
            await page.evaluate((text) => installError(text), UNREACHABLE);
            assert.equal(await page.locator('#installError .hint').count(), 0);
        });
    });

    test('an untrusted certificate shows its fingerprint and subject, and trusting it repeats the run',
        async () => {
            await withInstaller({}, async (page) => {
                const certificate = {
                    sha256: 'AB:CD:EF', subject: 'CN=<b>SolarWinds-Orion</b>',
                };
                const hint = 'Hint: this machine does not trust the server\'s certificate; compare '
                    + 'its fingerprint with the server\'s.';
                await fillForm(page);
                await page.click('#install');
                await page.evaluate(([text, more, seen]) => installError(text, more, seen),
                    [UNREACHABLE, hint, certificate]);
                assert.equal(await page.textContent('#installError .fingerprint'), 'SHA-256 AB:CD:EF');
                assert.equal(await page.textContent('#installError .subject'),
                    'Subject CN=<b>SolarWinds-Orion</b>');
                assert.equal(await page.locator('#installError .certificate-details *').count(), 0);
                const button = page.locator('#installError .trust-certificate');
                assert.equal(await button.textContent(), 'Trust this certificate');
                await expectLayoutFits(page);
                await screenshot(page, 'failed-untrusted-certificate');

                await button.click();
                assert.deepEqual((await bridgeCalls(page)).slice(3), [
                    ['trustCertificate', 'AB:CD:EF'],
                    ['saveConnectionDetails', ENTRIES.url, ENTRIES.username, ENTRIES.password,
                        ENTRIES.appkey, ENTRIES.token, defaultEndpoint],
                    ['install'],
                ]);
                const state = await formState(page);
                assert.deepEqual(state.shown, ['spinnerWrapper']);
                assert.equal(state.status, 'Installing SolarWinds integration...');

                // Close takes the panel away and trusts nothing.
                await page.evaluate(([text, more, seen]) => installError(text, more, seen),
                    [UNREACHABLE, hint, certificate]);
                await page.click('#installError .close-certificate');
                assert.equal(await page.locator('#installError .certificate').count(), 0);
                assert.equal((await bridgeCalls(page)).length, 6);
                expectLocks(await formState(page), { fields: true, buttons: true });

                // A failure without a certificate offers nothing to trust.
                await page.click('#install');
                await page.evaluate((text) => installError(text), UNREACHABLE);
                assert.equal(await page.locator('#installError .trust-certificate').count(), 0);
                assert.equal(await page.locator('#installError .certificate-details').count(), 0);
            });
        });

    test('trusting the certificate beside an uninstall error repeats the uninstall', async () => {
        await withInstaller({}, async (page) => {
            await fillForm(page);
            page.on('dialog', (dialog) => dialog.accept());
            await page.click('#uninstall');
            await page.evaluate((text) => uninstallError(text, null, { sha256: '01:02', subject: 'CN=x' }),
                UNREACHABLE);
            await page.click('#uninstallError .trust-certificate');
            const calls = await bridgeCalls(page);
            assert.deepEqual(calls.slice(-3).map((call) => call[0]),
                ['trustCertificate', 'saveConnectionDetails', 'uninstall']);
            assert.deepEqual(calls.at(-3), ['trustCertificate', '01:02']);
        });
    });

    test('the host text is shown as text, never as markup', async () => {
        await withInstaller({}, async (page) => {
            const markup = '<img src="x" onerror="window.injected = 1"><b>bold</b> & co';
            await fillForm(page);
            await page.click('#install');
            await page.evaluate((text) => installError(text), markup);
            assert.equal(await page.textContent('#installErrorMessage'), markup);
            assert.equal(await page.locator('#installErrorMessage *').count(), 0);
            await expectNothingInjected(page);
        });
    });
});

describe('test alert', () => {
    const REFUSED = 'Orvella refused the test alert: API token not accepted (HTTP 401)';
    const HINT = 'Hint: Orvella did not accept the <b>API token</b>; check the integration\'s '
        + 'token in Orvella.';
    const ACCEPTED = 'Orvella accepted the test alert (HTTP 202)';

    // The answer lines under the outcome: their texts and classes, and whether any holds markup.
    function answerLines(page) {
        return page.evaluate(() => [...document.querySelectorAll('#installSuccess .test-answer')]
            .map((line) => [line.textContent, line.className, line.children.length]));
    }

    test('after a successful install the button beside the outcome sends one test and shows '
        + 'the answer with its hint as text', async () => {
        await withInstaller({}, async (page) => {
            await fillForm(page);
            await page.click('#install');
            assert.equal(await page.isVisible('#sendTestAlert'), false, 'offered only after success');
            await page.evaluate(() => installSuccess());
            const button = page.locator('#sendTestAlert');
            assert.equal(await button.textContent(), 'Send a test alert');
            const outcome = await page.locator('#installSuccess h6').boundingBox();
            const beside = await button.boundingBox();
            assert.ok(beside.x >= outcome.x + outcome.width, 'right of the outcome text');
            assert.ok(beside.y < outcome.y + outcome.height && outcome.y < beside.y + beside.height,
                'on the outcome\'s row');

            await button.click();
            assert.deepEqual((await bridgeCalls(page)).slice(3), [['sendTestAlert']]);
            assert.deepEqual(await answerLines(page), [['Sending a test alert...', 'status test-answer', 0]]);
            // One test at a time.
            await countClicks(page);
            await clickWithMouse(page, '#sendTestAlert');
            await page.waitForFunction(() => window.clicksSeen === 1);
            assert.equal((await bridgeCalls(page)).length, 4);

            await page.evaluate(([text, hint]) => testAlertAnswer(false, text, hint), [REFUSED, HINT]);
            assert.deepEqual(await answerLines(page), [
                [REFUSED, 'status test-answer refused', 0],
                [HINT, 'status test-answer hint', 0],
            ]);
            await expectNothingInjected(page);
            await expectLayoutFits(page);
            await screenshot(page, 'test-alert-refused');

            // Sent again, the new answer replaces the old one and its hint.
            await button.click();
            await page.evaluate((text) => testAlertAnswer(true, text, null), ACCEPTED);
            assert.deepEqual(await answerLines(page), [[ACCEPTED, 'status test-answer accepted', 0]]);
            assert.equal((await bridgeCalls(page)).length, 5);
            await expectLayoutFits(page);
            await screenshot(page, 'test-alert-accepted');
            const state = await formState(page);
            expectLocks(state, { fields: false, buttons: false });
            assert.deepEqual(state.shown, ['installSuccess']);
        });
    });

    test('the longest answers and hints fit under the outcome', async () => {
        await withInstaller({}, async (page) => {
            await fillForm(page);
            await page.click('#install');
            await page.evaluate(() => installSuccess());
            for (const [text, hint] of [
                ['The test alert did not reach Orvella: its certificate is not trusted on this machine',
                    'Hint: this machine does not trust the endpoint\'s certificate; it must verify '
                    + 'against the system\'s trusted certificates.'],
                ['Orvella did not accept the test alert (HTTP 302)',
                    'Hint: that answer is neither acceptance nor a refusal of the token or app key; '
                    + 'check the Orvella API URL.'],
                ['Send to Orvella - Trigger holds no request URL on the SolarWinds server',
                    'Hint: the SolarWinds server accepted the user but refused the request: the user '
                    + 'lacks the right to manage alerts.'],
            ]) {
                await page.evaluate(([t, h]) => testAlertAnswer(false, t, h), [text, hint]);
                await expectLayoutFits(page);
            }
            await screenshot(page, 'test-alert-longest');
        });
    });
});

// The bar beside the status line: whether it is shown, its count (none when it moves without
// one), and whether it sits level with the text, to its left.
function progressBar(page) {
    return page.evaluate(() => {
        const bar = document.getElementById('progressBar');
        const box = bar.getBoundingClientRect();
        const text = document.getElementById('processingStatus').getBoundingClientRect();
        const middle = (rect) => rect.top + rect.height / 2;
        return {
            shown: bar.getClientRects().length > 0 && box.width > 0 && box.height > 0,
            count: bar.matches(':indeterminate') ? null : [bar.value, bar.max],
            besideText: box.right <= text.left && Math.abs(middle(box) - middle(text)) < 4,
        };
    });
}

describe('progress', () => {
    test('the host progress shows in the status line while working; the outcome replaces it',
        async () => {
            await withInstaller({}, async (page) => {
                await fillForm(page);
                await page.click('#install');
                assert.deepEqual(await progressBar(page),
                    { shown: true, count: null, besideText: true }, 'no count yet: it moves');
                await page.evaluate(() => setProgress('Assigning actions: 123456/123456'));
                const state = await formState(page);
                assert.deepEqual(state.shown, ['spinnerWrapper']);
                assert.equal(state.status, 'Assigning actions: 123456/123456');
                expectLocks(state, { fields: false, buttons: false });
                await expectLayoutFits(page);

                await page.evaluate(() => setProgress('Assigning actions: 61728/123456', 61728,
                    123456));
                assert.equal((await formState(page)).status, 'Assigning actions: 61728/123456');
                assert.deepEqual(await progressBar(page),
                    { shown: true, count: [61728, 123456], besideText: true });
                await expectLayoutFits(page);
                await screenshot(page, 'working-progress');

                await page.evaluate((text) => installError(text), UNREACHABLE);
                assert.deepEqual((await formState(page)).shown, ['installError']);
                assert.equal((await progressBar(page)).shown, false);
                await page.click('#install');  // the next attempt starts with its own text
                assert.equal((await formState(page)).status, 'Installing SolarWinds integration...');
                assert.equal((await progressBar(page)).count, null, 'the last count is gone');
            });
        });

    // A count the bar cannot show (none, zero, not a number) leaves it moving; one beyond its
    // total fills it.
    test('the bar shows a count only where there is one', async () => {
        await withInstaller({}, async (page) => {
            await fillForm(page);
            await page.click('#install');
            const cases = [
                [[3, 7], [3, 7]],
                [[0, 0], null],
                [[], null],
                [['x', 'y'], null],
                [[9, 7], [7, 7]],
                [[0, 600], [0, 600]],
            ];
            for (const [count, shown] of cases) {
                await page.evaluate((args) => setProgress('Checking', ...args), count);
                assert.deepEqual((await progressBar(page)).count, shown, JSON.stringify(count));
            }
        });
    });

    test("the bridge's progress scripts put their text into the status line as text and their count "
        + 'into the bar', async () => {
        await withInstaller({}, async (page) => {
            await fillForm(page);
            await page.click('#install');
            for (const { text, done, total, script } of host.progress) {
                await page.evaluate((code) => { (0, eval)(code); }, script);
                assert.equal(await page.textContent('#processingStatus'), text);
                assert.equal(await page.locator('#processingStatus *').count(), 0);
                assert.deepEqual((await progressBar(page)).count, total ? [done, total] : null,
                    text);
            }
            await expectNothingInjected(page);
        });
    });
});

describe('uninstall', () => {
    test('Cancel on the confirmation changes nothing and sends nothing', async () => {
        await withInstaller({}, async (page) => {
            await fillForm(page);
            const before = await formState(page);
            const questions = await answerConfirmation(page, false);
            assert.deepEqual(questions, [['confirm', CONFIRM_TEXT]]);
            assert.deepEqual(await formState(page), before);
            assert.deepEqual(await bridgeCalls(page), [['ready']]);
        });
    });

    test('OK sends the values, then uninstall; an error unlocks, success is final', async () => {
        await withInstaller({}, async (page) => {
            await fillForm(page);
            await answerConfirmation(page, true);
            assert.deepEqual((await bridgeCalls(page)).map((call) => call[0]),
                ['ready', 'saveConnectionDetails', 'uninstall']);
            let state = await formState(page);
            expectLocks(state, { fields: false, buttons: false });
            assert.deepEqual(state.shown, ['spinnerWrapper']);
            assert.equal(state.status, 'Uninstalling SolarWinds integration...');

            await page.evaluate((text) => uninstallError(text), UNREACHABLE);
            state = await formState(page);
            assert.deepEqual(state.shown, ['uninstallError']);
            assert.equal(await page.textContent('#uninstallErrorMessage'), UNREACHABLE);
            expectLocks(state, { fields: true, buttons: true });

            await answerConfirmation(page, true);
            assert.deepEqual((await formState(page)).shown, ['spinnerWrapper']);
            await page.evaluate(() => uninstallSuccess());
            state = await formState(page);
            assert.deepEqual(state.shown, ['uninstallSuccess']);
            expectLocks(state, { fields: false, buttons: false });
            await expectLayoutFits(page);
            await screenshot(page, 'uninstalled');
        });
    });

    test('an install error after an uninstall error replaces it', async () => {
        await withInstaller({}, async (page) => {
            await fillForm(page);
            await answerConfirmation(page, true);
            await page.evaluate(() => uninstallError('first'));
            await page.click('#install');
            await page.evaluate(() => installError('second'));
            assert.deepEqual((await formState(page)).shown, ['installError']);
        });
    });
});
