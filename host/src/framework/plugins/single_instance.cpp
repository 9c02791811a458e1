/*
 * Claims a bus name derived from the application identifier and, when another process already owns
 * it, forwards this launch over D-Bus and ends the process inside initialize. The owner receives
 * forwarded launches through the exported object and passes them to the callback. When the bus,
 * the registration or the name request fails, initialize returns and the program runs without this
 * protection. shutdown gives the name and object back, and must run before the plugin is destroyed
 * because the registration holds a bare pointer to it.
 */
#include "framework/plugins/single_instance.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "framework/app.h"

namespace velorn::framework {

namespace {

constexpr const char* kIntrospection = R"XML(<node>
  <interface name="org.SingleInstance.DBus">
    <method name="ExecuteCallback">
      <arg name="argv" type="as" direction="in"/>
      <arg name="cwd" type="s" direction="in"/>
    </method>
  </interface>
</node>)XML";

// Bus names and object paths allow only [A-Za-z0-9_] inside their elements.
std::string sanitized(const std::string& identifier, char separator) {
  // Dots separate elements and become the given separator, while other disallowed characters
  // become underscores. With '/' as separator, com.example.my-app turns into com/example/my_app.
  std::string out;
  for (char c : identifier) {
    if (c == '.') out += separator;
    else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') out += c;
    else out += '_';
  }
  return out;
}

GVariant* argv_variant(const std::vector<std::string>& argv, const std::string& cwd) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  for (const auto& arg : argv) g_variant_builder_add(&builder, "s", arg.c_str());
  // g_variant_new consumes the builder and returns a floating reference, which the D-Bus call that
  // receives it takes over, so the caller frees nothing.
  return g_variant_new("(ass)", &builder, cwd.c_str());
}

}  // namespace

std::string SingleInstancePlugin::bus_name_for(const std::string& identifier) {
  return sanitized(identifier, '.') + ".SingleInstance";
}

std::string SingleInstancePlugin::object_path_for(const std::string& identifier) {
  return "/" + sanitized(identifier, '/') + "/SingleInstance";
}

SingleInstancePlugin::~SingleInstancePlugin() {
  if (connection_) g_object_unref(connection_);
}

void SingleInstancePlugin::initialize(App& app) {
  // Kept for the method handler, which runs long after initialize has returned.
  app_ = &app;
  GError* error = nullptr;
  connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!connection_) {
    // Without a session bus every launch runs on its own.
    std::fprintf(stderr, "single instance: no session bus: %s\n", error->message);
    g_error_free(error);
    return;
  }
  const std::string& identifier = app.context().identifier;
  bus_name_ = bus_name_for(identifier);
  const std::string path = object_path_for(identifier);

  // The object is registered before the name is claimed, so no caller can reach a name without it.
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable = {
      +[](GDBusConnection* connection, const gchar*, const gchar*, const gchar*, const gchar* method,
          GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
        auto* me = static_cast<SingleInstancePlugin*>(self);
        if (g_strcmp0(method, "ExecuteCallback") != 0) {
          g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                     "unknown method");
          return;
        }
        // The iterator is allocated and must be freed, while the & formats only borrow strings
        // from the parameters. They are copied before the reply, since replying gives up the
        // invocation that keeps the parameters alive.
        GVariantIter* iter = nullptr;
        const gchar* cwd = nullptr;
        g_variant_get(parameters, "(as&s)", &iter, &cwd);
        std::vector<std::string> argv;
        const gchar* arg = nullptr;
        while (g_variant_iter_next(iter, "&s", &arg)) argv.emplace_back(arg);
        g_variant_iter_free(iter);
        std::string working_dir = cwd ? cwd : "";
        // The reply is sent and flushed before the callback runs, so the launching process, which
        // is blocked in its call, can exit without waiting for the callback's work.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        g_dbus_connection_flush_sync(connection, nullptr, nullptr);
        if (me->callback_) me->callback_(*me->app_, std::move(argv), std::move(working_dir));
      },
      nullptr, nullptr, {}};
  registration_ = g_dbus_connection_register_object(connection_, path.c_str(), node->interfaces[0], &vtable, this,
                                                    nullptr, &error);
  // The registration keeps its own reference to the interface description, so the parsed node can
  // go now.
  g_dbus_node_info_unref(node);
  if (!registration_) {
    std::fprintf(stderr, "single instance: cannot register object: %s\n", error->message);
    g_error_free(error);
    return;
  }

  // Without the do-not-queue flag a second launch would be put in line for the name and could
  // become its owner later; with it, the bus answers at once that the name is taken.
  GVariant* reply = g_dbus_connection_call_sync(
      connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", bus_name_.c_str(), 0x4u /* DBUS_NAME_FLAG_DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (!reply) {
    std::fprintf(stderr, "single instance: cannot claim %s: %s\n", bus_name_.c_str(), error->message);
    g_error_free(error);
    return;
  }
  guint32 result = 0;
  g_variant_get(reply, "(u)", &result);
  g_variant_unref(reply);
  if (result == 1 /* primary owner */) return;

  // Another instance runs: hand it this launch and leave.
  std::error_code ec;
  // The error_code form gives an empty path instead of throwing, for instance when the working
  // directory has been deleted.
  const std::string cwd = std::filesystem::current_path(ec).string();
  GVariant* answer = g_dbus_connection_call_sync(connection_, bus_name_.c_str(), path.c_str(), kInterface,
                                                 "ExecuteCallback", argv_variant(app.command_line(), cwd),
                                                 nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (answer) {
    g_variant_unref(answer);
  } else {
    // A failed handover is only reported: the name belongs to another process, so this one still
    // exits with status 0.
    std::fprintf(stderr, "single instance: the running instance did not answer: %s\n", error->message);
    g_error_free(error);
  }
  g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
  // _exit skips destructors, exit handlers and stdio flushing, so buffered output is written out
  // by hand first.
  std::fflush(nullptr);
  _exit(0);
}

void SingleInstancePlugin::shutdown(App&) {
  if (!connection_) return;
  // Released explicitly, so that a restarted process can claim the name at once.
  if (!bus_name_.empty()) {
    // The reply is ignored, as the name may not be ours if claiming it failed earlier.
    GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "ReleaseName",
                                                  g_variant_new("(s)", bus_name_.c_str()), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
  }
  if (registration_) g_dbus_connection_unregister_object(connection_, registration_);
  // Zero marks the object as unregistered, so a repeated shutdown does not unregister it twice.
  registration_ = 0;
  g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
}

}  // namespace velorn::framework
