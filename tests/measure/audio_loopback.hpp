// A real audio path for tests: a private PulseAudio server with a null sink whose monitor is the
// default source (scripts/audio-loopback), reached through ALSA's "pulse" device. Whatever the
// process plays there comes back as its recording. Set up before the process first asks the
// audio facility for anything, since the facility finds its devices once.
#pragma once

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "test_support/files.hpp"

namespace measure::audio::testing {

class LoopbackServer {
 public:
  LoopbackServer() {
    // The server stops by itself should this process end without stopping it.
    const std::string command = "'" + script().string() + "' start '" + folder_.path().string() +
                                "' " + std::to_string(::getpid()) + " 2>'" +
                                (folder_ / "start.log").string() + "'";
    FILE* out = ::popen(command.c_str(), "r");
    if (out == nullptr) {
      why_not_ = "cannot run " + script().string();
      return;
    }
    std::string address;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, out) != nullptr) address += buffer;
    const int status = ::pclose(out);
    if (!address.empty() && address.back() == '\n') address.pop_back();
    if (status != 0 || address.empty()) {
      why_not_ = test_support::read_file(folder_ / "start.log");
      if (why_not_.empty()) why_not_ = "the script ended with status " + std::to_string(status);
      return;
    }
    keep_alsa_plugins_loaded();
    ::setenv("PULSE_SERVER", address.c_str(), 1);
    // Keeps the client library from making a cookie in the user's own folder.
    ::setenv("PULSE_COOKIE", (folder_ / "client-cookie").c_str(), 1);
    // A deep queue in the server for each stream, so that a client late by a few periods on a
    // loaded machine is not yet an underrun; shallower than the 0.2 s a measurement keeps queued
    // ahead of playback, which it must not drain.
    ::setenv("PULSE_LATENCY_MSEC", "150", 1);
    running_ = true;
  }
  ~LoopbackServer() {
    if (!running_) return;
    const std::string command = "'" + script().string() + "' stop '" + folder_.path().string() + "'";
    [[maybe_unused]] const int status = std::system(command.c_str());
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Absent when the server runs; otherwise why it could not start.
  std::optional<std::string> unavailable() const {
    if (running_) return std::nullopt;
    return why_not_;
  }
  // What another process needs in its environment to reach the server, as "NAME=value" words
  // for a shell command line.
  std::string environment() const {
    std::string words;
    for (const char* name : {"PULSE_SERVER", "PULSE_COOKIE", "PULSE_LATENCY_MSEC"})
      if (const char* value = std::getenv(name)) words += std::string(name) + "='" + value + "' ";
    return words;
  }
  // How many times so far the server ran out of what a client played and filled the gap with
  // silence, as its log tells. The client is not told: such a gap is an xrun only the server saw.
  std::size_t underruns() const {
    const std::string log = test_support::read_file(folder_ / "server.log");
    std::size_t count = 0;
    for (std::size_t at = 0; (at = log.find("underrun of", at)) != std::string::npos; ++at) ++count;
    return count;
  }
  // The ALSA device that plays into the server's sink and records its monitor.
  static constexpr const char* DEVICE = "pulse";

 private:
  // PortAudio opens every PCM that ALSA knows of to list it, and ALSA unloads each plugin
  // module when it closes the PCM. Some plugins keep state of their own allocation in that
  // module's globals, which the leak checker then reports as lost at exit, from an unknown module.
  // Kept loaded, the state stays reachable, as it is in any program that has not unloaded them.
  static void keep_alsa_plugins_loaded() {
    Dl_info info{};
    void* symbol = ::dlsym(RTLD_DEFAULT, "snd_pcm_open");
    if (symbol == nullptr || ::dladdr(symbol, &info) == 0 || info.dli_fname == nullptr) return;
    std::error_code error;
    const auto plugins =
        std::filesystem::canonical(info.dli_fname, error).parent_path() / "alsa-lib";
    for (const auto& entry : std::filesystem::directory_iterator(plugins, error))
      if (entry.path().extension() == ".so")
        ::dlopen(entry.path().c_str(), RTLD_NOW | RTLD_NODELETE);
  }

  static std::filesystem::path script() {
    return test_support::fixtures().parent_path().parent_path() / "scripts" / "audio-loopback";
  }

  test_support::TempFolder folder_{"velamo-audio"};
  bool running_ = false;
  std::string why_not_;
};

}  // namespace measure::audio::testing
