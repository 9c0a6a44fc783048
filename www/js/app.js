// The installer form. The host evaluates this script once the page has called ipc.ready(), after
// jQuery and Materialize; from then on the form talks to the host only through `ipc` and learns the
// progress of a workflow from setProgress and its outcome from one of the four completion functions
// at the end of this file; after a successful install, a test alert's answer from testAlertAnswer.

var fieldIds = ['url', 'username', 'password', 'appkey', 'token', 'orvellaApiUrl'];
var fieldSelector = fieldIds.map(function (id) { return '#' + id; }).join(', ');
var buttonSelector = '#install, #uninstall';
var installingText = 'Installing SolarWinds integration...';
var uninstallingText = 'Uninstalling SolarWinds integration...';
var outcomeSelector = '#installSuccess, #installError, #uninstallSuccess, #uninstallError';

function resetStatus() {
    $(outcomeSelector).addClass('hidden');
}

function enableForm() {
    $(fieldSelector).prop('disabled', false);
    enableButtons();
}

function disableForm() {
    $(fieldSelector).prop('disabled', true);
    disableButtons();
}

function enableButtons() {
    $(buttonSelector).removeClass('disabled');
}

function disableButtons() {
    $(buttonSelector).addClass('disabled');
}

// Only the server address, the user name and the endpoint are required; the secrets may be empty.
function enableOrDisableSubmit() {
    var required = ['#url', '#username', '#orvellaApiUrl'];
    var complete = required.every(function (selector) { return $(selector).val() !== ''; });
    if (complete) {
        enableButtons();
    } else {
        disableButtons();
    }
}

function sendFormDataToBackend() {
    var values = fieldIds.map(function (id) { return $('#' + id).val(); });
    $('#spinnerWrapper').removeClass('hidden');
    window.ipc.saveConnectionDetails.apply(window.ipc, values);
}

// Both bridge calls go out at once: the host runs them in order, so the details are stored before
// the workflow reads them.
function startWorkflow(statusText, bridgeMethod) {
    resetStatus();
    disableForm();
    $('#processingStatus').text(statusText);
    showCount();
    sendFormDataToBackend();
    window.ipc[bridgeMethod]();
}

function onInstallClick(event) {
    event.preventDefault();
    if ($(this).hasClass('disabled')) {
        return;
    }
    startWorkflow(installingText, 'install');
}

function onUninstallClick(event) {
    event.preventDefault();
    if ($(this).hasClass('disabled')) {
        return;
    }
    if (!window.confirm('Are you sure you want to UNINSTALL the Orvella SolarWinds integration?')) {
        return;
    }
    startWorkflow(uninstallingText, 'uninstall');
}

// The host's error text, hint and certificate are shown as text: they must never be read as
// markup.
function showOutcome(blockSelector, messageSelector, message, hint) {
    if (messageSelector) {
        $(messageSelector).text(message);
    }
    $(blockSelector).find('.hint, .certificate').remove();
    if (hint) {
        $('<p class="status hint"></p>').text(hint).appendTo(blockSelector);
    }
    $('#spinnerWrapper').addClass('hidden');
    $(blockSelector).removeClass('hidden');
}

// An untrusted certificate the server presented: its fingerprint and subject, to compare with the
// server's, and the choice to trust exactly it while this window is open, which runs the same
// workflow again; or to close the panel and trust nothing.
function offerCertificate(blockSelector, certificate, statusText, bridgeMethod) {
    if (!certificate) {
        return;
    }
    var panel = $('<div class="certificate z-depth-3"></div>').appendTo(blockSelector);
    $('<p class="certificate-details"></p>')
        .text('The SolarWinds server presented a certificate this machine does not trust.')
        .appendTo(panel);
    $('<p class="certificate-details fingerprint"></p>')
        .text('SHA-256 ' + certificate.sha256)
        .appendTo(panel);
    $('<p class="certificate-details subject"></p>')
        .text('Subject ' + certificate.subject)
        .appendTo(panel);
    $('<a href="#" class="btn trust-certificate">Trust this certificate</a>')
        .on('click', function (event) {
            event.preventDefault();
            window.ipc.trustCertificate(String(certificate.sha256));
            startWorkflow(statusText, bridgeMethod);
        })
        .appendTo(panel);
    $('<a href="#" class="btn-flat close-certificate">Close</a>')
        .on('click', function (event) {
            event.preventDefault();
            panel.remove();
        })
        .appendTo(panel);
}

// The bar beside the status line: `done` of `total` when the host gave a count, else moving without
// one (the bar says only that work goes on).
function showCount(done, total) {
    var bar = document.getElementById('progressBar');
    var max = Number(total);
    var value = Number(done);
    if (max > 0 && value >= 0 && Number.isFinite(max) && Number.isFinite(value)) {
        bar.max = max;
        bar.value = Math.min(value, max);
    } else {
        bar.removeAttribute('value');
    }
}

// The host's word on how far the running workflow got: its text ("Assigning actions: 1234/20000")
// in the status line, as text, never as markup, and its count, if it has one, in the bar.
window.setProgress = function (text, done, total) {
    $('#processingStatus').text(String(text));
    showCount(done, total);
};

// A test alert through the installed actions: the host answers with testAlertAnswer. The button
// stays locked meanwhile, so that one test runs at a time.
function onSendTestAlertClick(event) {
    event.preventDefault();
    if ($(this).hasClass('disabled')) {
        return;
    }
    $(this).addClass('disabled');
    $('#installSuccess').find('.test-answer').remove();
    $('<p class="status test-answer"></p>').text('Sending a test alert...').appendTo('#installSuccess');
    window.ipc.sendTestAlert();
}

// Orvella's answer to the test alert, and what to do about a refusal, as text under the outcome.
window.testAlertAnswer = function (accepted, text, hint) {
    var block = $('#installSuccess');
    block.find('.test-answer').remove();
    $('<p class="status test-answer"></p>')
        .addClass(accepted === true ? 'accepted' : 'refused')
        .text(String(text))
        .appendTo(block);
    if (hint) {
        $('<p class="status test-answer hint"></p>').text(String(hint)).appendTo(block);
    }
    $('#sendTestAlert').removeClass('disabled');
};

window.installSuccess = function () {
    showOutcome('#installSuccess');
};

window.installError = function (message, hint, certificate) {
    showOutcome('#installError', '#installErrorMessage', message, hint);
    offerCertificate('#installError', certificate, installingText, 'install');
    enableForm();
};

window.uninstallSuccess = function () {
    showOutcome('#uninstallSuccess');
};

window.uninstallError = function (message, hint, certificate) {
    showOutcome('#uninstallError', '#uninstallErrorMessage', message, hint);
    offerCertificate('#uninstallError', certificate, uninstallingText, 'uninstall');
    enableForm();
};

$(function () {
    $('#url, #username').on('change', enableOrDisableSubmit);
    $('#install').on('click', onInstallClick);
    $('#uninstall').on('click', onUninstallClick);
    $('#sendTestAlert').on('click', onSendTestAlertClick);
});
