#pragma once

namespace korva::host {

// Start-up against the login object and the database; only Login runs it.
bool InitSession();
// 1: buttons handed to the portal's toolbar; 2: the form's own toolbar.
int ReadToolbarStyle();

} // namespace korva::host
