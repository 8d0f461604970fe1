-- wrk: session renewals. Refresh tokens rotate, so every thread keeps its own chain of
-- renewals on its one connection (run with as many connections as threads), starting from a
-- token of the file named by TOKENS (one per line).
local tokens = {}
for line in io.lines(os.getenv("TOKENS")) do
  table.insert(tokens, line)
end
local threads = {}
local counter = 0

function setup(thread)
  counter = counter + 1
  thread:set("token", tokens[counter])
  table.insert(threads, thread)
end

function init(args)
  refused = 0
end

function request()
  return wrk.format("POST", "/api/auth/refresh", {["Content-Type"] = "application/json"},
                    '{"refreshToken":"' .. token .. '"}')
end

function response(status, headers, body)
  if status == 200 then
    token = string.match(body, '"refreshToken":"([^"]+)"')
  else
    refused = refused + 1
  end
end

function done(summary, latency, requests)
  local total = 0
  for _, thread in ipairs(threads) do
    total = total + thread:get("refused")
  end
  io.write(string.format("not 200: %d\n", total))
end
