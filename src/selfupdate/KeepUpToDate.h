#pragma once

#include <atomic>
#include <optional>

namespace k7 {

class ApplicationContext;

// The user's wish to have the client kept up to date by the update service, without being asked.
// Callable from any thread.
class KeepUpToDate {
public:
    explicit KeepUpToDate(ApplicationContext& context) : context_{context} {}

    static const wchar_t* stateText(bool on) { return on ? L"ON" : L"OFF"; }

    // Nothing before the first choice.
    std::optional<bool> storedPreference() const;
    // Stores the default when there is no preference yet.
    void readPreference();
    // Stores the choice, unless the features hide the check box.
    void storeChoice() const;
    void sendCheckBox(bool checked) const;

    // The preferences' switch. It starts the update service, which may take a prompt. False when
    // administrator rights were refused.
    bool switchOn();
    void switchOff();

    // The update screen's check box, which takes effect only when that update has been installed.
    bool choice() const { return choice_; }
    void setChoice(bool on) { choice_ = on; }

    bool isServiceMode() const { return isServiceMode_; }
    // Whether an update goes ahead unasked. In service mode this asks the elevation manager.
    bool isAutomatic() const;
    // How analytics name such a run.
    const wchar_t* installMode() const { return isAutomatic() ? L"Auto-Update" : L"Self-Update"; }

    // Gives a service that was just started the time to come up.
    void connectToService() const;

private:
    void apply(bool on);

    ApplicationContext& context_;
    std::atomic<bool> isServiceMode_ = false;
    std::atomic<bool> choice_ = false;
};

}  // namespace k7
