// Applying one key event to the form.
#pragma once

void HandleKey();
