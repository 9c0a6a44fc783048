// The control IDs of the native installer form on Windows. They are its interface to whatever
// drives it without a mouse: accessibility tools, scripts and its tests find each control with
// GetDlgItem(window, id).
#pragma once

namespace orvella::window::form_ids {

// The text fields, in the form's order (the settings table's): kFirstField + their index. Each
// label is the field's ID + kLabelOffset.
inline constexpr int kFirstField = 101;
inline constexpr int kLabelOffset = 100;

// Install is the dialog manager's default button (IDOK): Enter in a field presses it. Escape
// sends IDCANCEL, which closes the form when no workflow runs.
inline constexpr int kInstall = 1;  // IDOK
inline constexpr int kUninstall = 301;
inline constexpr int kProgressBar = 302;
inline constexpr int kStatus = 303;   // the progress text while a workflow runs
inline constexpr int kOutcome = 304;  // the outcome's text
inline constexpr int kHint = 305;     // the hint below a failure
// "Send a test alert", beside the outcome of a successful install.
inline constexpr int kSendTestAlert = 306;

// The panel offered for a certificate the server presented that is not trusted.
inline constexpr int kCertificatePanel = 310;
inline constexpr int kCertificateNotice = 311;
inline constexpr int kFingerprint = 312;  // "SHA-256 <fingerprint>"
inline constexpr int kSubject = 313;      // "Subject <subject>"
inline constexpr int kTrust = 314;        // "Trust this certificate"
inline constexpr int kCloseCertificate = 315;

}  // namespace orvella::window::form_ids
