// Anchors the test-support library even before any fixture lives here.
namespace orvella::testing {
const char* sourceDir() { return ORVELLA_SOURCE_DIR; }
}  // namespace orvella::testing
