"""Fixed-rate HTTP load: RATE requests per second spread over N keep-alive connections,
each sending on its own schedule; prints counts, errors and latency percentiles."""
import http.client
import sys
import threading
import time

host, port, path, rate, seconds, conns = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
lat, errors, lock = [], [0], threading.Lock()


def worker(offset):
    interval = conns / rate
    c = http.client.HTTPConnection(host, port, timeout=10)
    start = time.perf_counter() + offset * interval / conns
    n = int(seconds * rate / conns)
    mine = []
    for i in range(n):
        due = start + i * interval
        now = time.perf_counter()
        if due > now:
            time.sleep(due - now)
        t0 = time.perf_counter()
        try:
            c.request("GET", path)
            r = c.getresponse()
            r.read()
            ok = r.status == 200
        except Exception:
            ok = False
            c.close()
            c = http.client.HTTPConnection(host, port, timeout=10)
        # latency from the scheduled time, so a stalled server is not hidden
        mine.append((time.perf_counter() - min(due, t0)) * 1000)
        if not ok:
            with lock:
                errors[0] += 1
    with lock:
        lat.extend(mine)


threads = [threading.Thread(target=worker, args=(k,)) for k in range(conns)]
t = time.perf_counter()
for th in threads:
    th.start()
for th in threads:
    th.join()
took = time.perf_counter() - t
lat.sort()
p = lambda q: lat[min(len(lat) - 1, int(q * len(lat)))]
print(f"requests {len(lat)} in {took:.1f} s ({len(lat) / took:.0f}/s), errors {errors[0]}, "
      f"p50 {p(0.5):.2f} ms, p99 {p(0.99):.2f} ms, max {lat[-1]:.2f} ms")
