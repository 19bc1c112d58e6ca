// "ask-permissions": lets the platform prompt for what is still missing.
#include "base/outcome.h"
#include "commands/commands.h"

namespace dunlin::commands {

void askPermissions(Context& ctx) {
  Platform& p = ctx.desktop;
  bool ax = p.axTrustedWithPrompt();
  bool screen = p.screenCapturePreflight();
  // The capture prompt only ever follows a granted accessibility trust.
  if (ax && !screen) screen = p.screenCaptureRequest();
  emit({{"ok", true}, {"axTrusted", ax}, {"screenTrusted", screen}});
}

}  // namespace dunlin::commands
