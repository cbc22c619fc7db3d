#pragma once

#include "processes/components/ComponentState.h"

namespace k7 {

class ApplicationContext;

// What the client's window shows of the components' updates: the header's text and alert, the top
// status bar and the error dialog. Make one where it is needed, on any thread.
class ComponentUpdateView {
public:
    explicit ComponentUpdateView(ApplicationContext& context) : context_{context} {}

    // Each of these four replaces the others.
    void showUpdatesReady() const;
    void showOverallProgress(const ComponentStates& states) const;
    void showError() const;
    void showNothing() const;

    void showAppUpdateModalDialog(const std::wstring& errorCode) const;
    // Takes away all that offers to install, once the user has said yes.
    void hideOffers() const;

private:
    void send(const wchar_t* name, const std::wstring& payload = {}) const;
    void clearHeaderText() const;

    ApplicationContext& context_;
};

// In per cent, with the same weight for each of the states, of which there must be one.
int64_t overallProgress(const ComponentStates& states);

}  // namespace k7
