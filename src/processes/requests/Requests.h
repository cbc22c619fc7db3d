// The handlers of what other processes ask for, as KPZClient's table names them. They run on the
// host's threads, several at once. A request that is not XML gets no answer.
#pragma once

#include "core/context/ApplicationContext.h"
#include "core/host/ContainerMessage.h"
#include "utils/log/Log.h"
#include "utils/xml/XmlElement.h"

namespace k7::requests {

inline constexpr Log log{L"KPZClient"};

using Handler = void(ApplicationContext& context, const ContainerMessage& message);

// ProxyRequests.cpp
Handler onPromptProxySettingsRequest;
Handler onProxyFailedBroadcast;
Handler onProxySettingsRequest;

// DataRequests.cpp
Handler onGetConfigParamRequest;
Handler onGetFeatureDataByDomainRequest;
Handler onGetFeatureDataByIDRequest;
// What a request for the user's data gets while nobody is signed in.
XmlElement signInPendingError();

// NotificationRequests.cpp
Handler onShowInfoNotificationRequest;
Handler onShowErrorNotificationRequest;
Handler onShowNotificationRequest;
Handler onTestReleaseNotes;
// The user has acted on one of those notifications.
Handler onSendNotificationResponse;
Handler onExternalSendNotificationResponse;
Handler onSendUpdateNotificationResponse;

}  // namespace k7::requests
