#!/usr/bin/env python3
"""Times callserve on a tree, as an editor would meet it.

  callserve_bench.py CALLSERVE TREE HOT ORDINARY QUERY EDIT_FILE [RUNS]
  callserve_bench.py --generate DIR FILES    a tree of FILES files, a file of
                                             10,000 lines among them, and
                                             hot_alloc called from everywhere

It reports, each the median of RUNS (default 9) requests after one warm-up:
initialize to the first answer of incoming calls (one run), incoming calls
of HOT, outgoing calls of ORDINARY, workspace/symbol for QUERY, a full-text
didChange of EDIT_FILE (which adds a call of HOT) to the incoming-calls
answer that shows it, the server's resident memory at the end, and the size
of the located list of the tree (callscan -m -n -r -f -R), beside the server.
"""

import json
import os
import statistics
import subprocess
import sys
import time


def generate(directory, files):
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, "hot.c"), "w") as hot:
        hot.write("void *hot_alloc(unsigned long size) { return 0; }\n")
    for number in range(files):
        folder = os.path.join(directory, "dir%02d" % (number % 32))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "file%05d.c" % number), "w") as source:
            source.write("void *hot_alloc(unsigned long size);\n")
            for f in range(20):
                source.write("int fn_%d_%d(int x) {\n  if (x > %d) return fn_%d_%d(x - 1);\n"
                             "  hot_alloc(x);\n  return x;\n}\n" % (number, f, f, (number * 7 + f) % files, f))
    with open(os.path.join(directory, "big.c"), "w") as big:
        for f in range(2000):
            big.write("int big_%d(int x) {\n  x += 1;\n  return fn_0_0(x);\n}\n\n" % f)


class Server:
    def __init__(self, command):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.next_id = 0

    def send(self, message):
        body = json.dumps(message).encode()
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.process.stdin.flush()

    def receive(self):
        length = None
        while True:
            line = self.process.stdout.readline()
            if line in (b"\r\n", b""):
                break
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value)
        return json.loads(self.process.stdout.read(length))

    def request(self, method, params):
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params})
        while True:
            reply = self.receive()
            if reply.get("id") == self.next_id:
                return reply

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def resident_kib(self):
        with open("/proc/%d/status" % self.process.pid) as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0


def item(path, name):
    return {"item": {"name": name, "uri": "file://" + path}}


def where_defined(server, tree, name):
    reply = server.request("workspace/symbol", {"query": name})
    for symbol in reply["result"]:
        if symbol["name"] == name:
            return symbol["location"]["uri"][len("file://"):]
    raise SystemExit("no function %s in %s" % (name, tree))


def median_ms(runs, action):
    action()
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        action()
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def main(argv):
    if len(argv) == 4 and argv[1] == "--generate":
        generate(argv[2], int(argv[3]))
        return 0
    if len(argv) not in (7, 8):
        sys.stderr.write(__doc__)
        return 2
    callserve, tree, hot, ordinary, query, edit_file = argv[1:7]
    runs = int(argv[7]) if len(argv) == 8 else 9
    tree = os.path.abspath(tree)
    edit_path = os.path.join(tree, edit_file)
    server = Server([callserve])
    start = time.perf_counter()
    server.request("initialize", {"rootUri": "file://" + tree, "capabilities": {}})
    hot_path = where_defined(server, tree, hot)
    callers = server.request("callHierarchy/incomingCalls", item(hot_path, hot))["result"]
    first_answer = (time.perf_counter() - start) * 1000
    ordinary_path = where_defined(server, tree, ordinary)
    print("initialize to the first incoming calls: %.0f ms (%d callers of %s)" % (first_answer, len(callers), hot))
    print("incoming calls of %s: %.1f ms" % (hot, median_ms(runs, lambda: server.request(
        "callHierarchy/incomingCalls", item(hot_path, hot)))))
    print("outgoing calls of %s: %.2f ms" % (ordinary, median_ms(runs, lambda: server.request(
        "callHierarchy/outgoingCalls", item(ordinary_path, ordinary)))))
    print("workspace/symbol %r: %.2f ms" % (query, median_ms(runs, lambda: server.request(
        "workspace/symbol", {"query": query}))))
    with open(edit_path) as source:
        text = source.read()
    uri = "file://" + edit_path
    server.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "c", "version": 1, "text": text}})
    server.request("workspace/symbol", {"query": query})
    version = [1]

    def edit_and_ask():
        version[0] += 1
        marker = "edit_probe_%d" % version[0]
        server.notify("textDocument/didChange", {
            "textDocument": {"uri": uri, "version": version[0]},
            "contentChanges": [{"text": text + "int %s(void) { return %s(1) != 0; }\n" % (marker, hot)}]})
        reply = server.request("callHierarchy/incomingCalls", item(hot_path, hot))
        if not any(call["from"]["name"] == marker for call in reply["result"]):
            raise SystemExit("the edit did not show")

    lines = text.count("\n")
    print("an edit of %s (%d lines) to the answer that shows it: %.0f ms" % (edit_file, lines, median_ms(runs, edit_and_ask)))
    resident = server.resident_kib()
    server.request("shutdown", None)
    server.notify("exit", None)
    server.process.wait()
    callscan = os.path.join(os.path.dirname(callserve), "callscan")
    listed = subprocess.run([callscan, "-m", "-n", "-r", "-f", "-R", tree], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    print("resident memory (peak): %.0f MiB; located list: %.0f MiB (%.1fx)" % (
        resident / 1024, len(listed.stdout) / 2**20, resident * 1024 / max(1, len(listed.stdout))))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
