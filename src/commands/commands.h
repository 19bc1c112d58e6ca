// The handlers behind the command words. Each ends by throwing its outcome.
#pragma once

#include "commands/context.h"

namespace dunlin::commands {

void status(Context& ctx);
void snapshot(Context& ctx);
void open(Context& ctx);
void focus(Context& ctx);
void send(Context& ctx);
void dismiss(Context& ctx);
void reception(Context& ctx);
void askPermissions(Context& ctx);
void blocksFile(Context& ctx);
void wait(Context& ctx);
void verify(Context& ctx);
void journal(Context& ctx);
void history(Context& ctx);

}  // namespace dunlin::commands
