#pragma once

#include <QWidget>
#include <functional>

// Runs call from the event loop once the window is on the screen and painted (after its first
// expose), or soon if it is there already. show() may come before or after.
void WhenFirstShown(QWidget *window, std::function<void()> call);
