// Drives `dunlin mcp` with the official MCP TypeScript SDK's client against a
// running dunlin-sim, then feeds a second server process raw bad input.
//   DUNLIN_BIN=... DUNLIN_DESKTOP=... node client_test.mjs
// Prints one "ok <case>" line per case that passed; exits non-zero at the
// first that did not.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { Client as ModernClient } from '@modelcontextprotocol/client';
import { TasksClientExtension } from '@modelcontextprotocol/client/ext/tasks';
import { StdioClientTransport as ModernStdioTransport } from '@modelcontextprotocol/client/stdio';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { JSONRPCMessageSchema, LATEST_PROTOCOL_VERSION } from '@modelcontextprotocol/sdk/types.js';
import { AjvJsonSchemaValidator } from '@modelcontextprotocol/sdk/validation/ajv';
import Ajv from 'ajv';

const bin = process.env.DUNLIN_BIN;
const desktop = process.env.DUNLIN_DESKTOP;
const nick = process.env.MCP_NICK;  // a conversation of the scene that is not open
const reply = process.env.MCP_TEXT;
const done = (name) => console.log(`ok ${name}`);

const structured = (result) => {
  assert.ok(result.structuredContent, 'structured content');
  assert.equal(result.content[0].type, 'text');
  assert.deepEqual(JSON.parse(result.content[0].text), result.structuredContent);
  return result.structuredContent;
};

// --- The official client.
const client = new Client({ name: 'dunlin-test', version: '1.0.0' });
const transport = new StdioClientTransport({
  command: bin, args: ['mcp'], env: { DUNLIN_DESKTOP: desktop }, stderr: 'inherit',
});
await client.connect(transport);
assert.equal(client.getServerVersion().name, 'dunlin');
assert.deepEqual(Object.keys(client.getServerCapabilities()), ['tools']);
assert.ok(client.getInstructions().length > 0);
done('initialize');

const { tools } = await client.listTools();
const names = tools.map((t) => t.name);
for (const word of ['status', 'snapshot', 'send', 'open', 'focus', 'reception', 'dismiss'])
  assert.ok(names.includes(word), `tool ${word}`);
const strict = new Ajv({ strict: true, allErrors: true });
const sdkValidator = new AjvJsonSchemaValidator();
for (const t of tools) {
  assert.equal(t.inputSchema.type, 'object', t.name);
  assert.ok(t.description.length > 80, `${t.name} is described`);
  strict.compile(t.inputSchema);  // throws on a schema that is not valid
  const check = sdkValidator.getValidator(t.inputSchema);
  assert.equal(check({ unknownThing: 1 }).valid, !(t.inputSchema.required?.length > 0), t.name);
}
const sendCheck = sdkValidator.getValidator(tools.find((t) => t.name === 'send').inputSchema);
assert.ok(sendCheck({ nick: 'a', text: 'b', pauseMs: 0 }).valid);
assert.ok(!sendCheck({ nick: 'a', text: 'b', pauseMs: 0.5 }).valid);
done('list tools and validate their schemas');

let outcome = structured(await client.callTool({ name: 'status', arguments: {} }));
assert.equal(outcome.ok, true);
assert.equal(outcome.running, true);
outcome = structured(await client.callTool({ name: 'status', arguments: { verbose: true } }));
assert.deepEqual(outcome.unknownParams, ['verbose']);
done('status');

const snap = await client.callTool({
  name: 'snapshot', arguments: { ocr: ['msgs'], crops: [[20, 20, 120, 80], [-500, -500, 10, 10]] },
});
assert.equal(snap.isError, false);
outcome = structured(snap);
assert.ok(!outcome.ocrError, JSON.stringify(outcome.ocrError));
assert.deepEqual(outcome.crops, [1, null]);
assert.equal(snap.content.length, 2);
assert.equal(snap.content[1].type, 'image');
assert.equal(snap.content[1].mimeType, 'image/jpeg');
const jpeg = Buffer.from(snap.content[1].data, 'base64');
assert.deepEqual([...jpeg.subarray(0, 3)], [0xff, 0xd8, 0xff]);
assert.ok(outcome.msgs.length > 0);
done('snapshot with a crop');

outcome = structured(await client.callTool({ name: 'open', arguments: { nick } }));
assert.equal(outcome.step, 'opened', JSON.stringify(outcome));
const sent = await client.callTool({ name: 'send', arguments: { nick, text: reply, pauseMs: 0 } });
assert.equal(sent.isError, false, JSON.stringify(sent));
assert.deepEqual(structured(sent), { ok: true, step: 'sent', tries: 1, delivery: 'confirmed' });
done('open and send');

const refused = await client.callTool({ name: 'send', arguments: { nick: 'nobody here', text: 'x' } });
assert.equal(refused.isError, true);
assert.equal(structured(refused).step, 'wrong-conversation');
const bad = await client.callTool({ name: 'send', arguments: { nick: 5 } });
assert.equal(bad.isError, true);
assert.equal(structured(bad).step, 'bad-params');
await assert.rejects(client.callTool({ name: 'no-such-tool', arguments: {} }), /-32602/);
done('failing send');

// Each tool refuses an argument of the wrong type, naming it, and runs nothing.
const wrongTyped = [
  ['snapshot', { ocr: 'msgs' }, 'ocr'], ['snapshot', { crops: [[20, 20, 120]] }, 'crops[0]'],
  ['snapshot', { unread: 'yes' }, 'unread'], ['wait', { timeoutMs: '300' }, 'timeoutMs'],
  ['wait', { since: 'abc' }, 'since'], ['open', { nick: 5 }, 'nick'],
  ['send', { nick, text: reply, pauseMs: '0' }, 'pauseMs'], ['dismiss', { kind: 'Restore' }, 'kind'],
];
for (const [name, args, argument] of wrongTyped) {
  const r = await client.callTool({ name, arguments: args });
  assert.equal(r.isError, true, name);
  const o = structured(r);
  assert.equal(o.step, 'bad-params', name);
  assert.ok(o.error.startsWith(`${argument} must`), o.error);
}
done('wrong-typed arguments');

// A wait longer than the client's own time-out lives on its progress, and a
// ping meanwhile is answered before it ends.
let progressed = 0;
const long = client.callTool({ name: 'wait', arguments: { timeoutMs: 3500, intervalMs: 100 } }, undefined,
  { timeout: 2000, resetTimeoutOnProgress: true, onprogress: () => { progressed += 1; } });
let pinged = false;
await new Promise((resolve) => setTimeout(resolve, 300));
await client.ping().then(() => { pinged = true; });
const waited = await long;
assert.ok(pinged);
assert.equal(structured(waited).timedOut, true);
assert.ok(progressed >= 2, `${progressed} progress notifications`);
done('a long wait with progress, and a ping while it runs');

// A cancelled wait ends at its next look: the next call is answered at once.
const abort = new AbortController();
const cancelled = client.callTool({ name: 'wait', arguments: { timeoutMs: 600000, intervalMs: 100 } }, undefined,
  { signal: abort.signal });
setTimeout(() => abort.abort('enough'), 300);
await assert.rejects(cancelled);
assert.equal(structured(await client.callTool({ name: 'status', arguments: {} })).ok, true);
done('a cancelled wait');
await client.close();

// --- The official client of the stateless revision: no initialize.
const modern = new ModernClient({ name: 'dunlin-test', version: '1.0.0' },
  { versionNegotiation: { mode: { pin: '2026-07-28' } } });
await modern.connect(new ModernStdioTransport({
  command: bin, args: ['mcp'], env: { DUNLIN_DESKTOP: desktop }, stderr: 'inherit',
}));
assert.equal(modern.getNegotiatedProtocolVersion(), '2026-07-28');
assert.equal(modern.getServerVersion().name, 'dunlin');
assert.equal((await modern.listTools()).tools.length, tools.length);
outcome = (await modern.callTool({ name: 'status', arguments: {} })).structuredContent;
assert.equal(outcome.running, true);
const modernBad = await modern.callTool({ name: 'wait', arguments: { timeoutMs: '300' } });
assert.equal(modernBad.isError, true);
let modernProgress = 0;
const modernWait = await modern.callTool({ name: 'wait', arguments: { timeoutMs: 2500, intervalMs: 100 } },
  { onprogress: () => { modernProgress += 1; } });
assert.equal(modernWait.structuredContent.timedOut, true);
assert.ok(modernProgress >= 1);
await modern.close();
done('a 2026-07-28 session without initialize');

// A client that takes tasks gets a wait as one, followed by polling, and
// cancels it with tasks/cancel; other calls stay plain.
const tasks = new TasksClientExtension();
const tasked = new ModernClient({ name: 'dunlin-test', version: '1.0.0' },
  { versionNegotiation: { mode: { pin: '2026-07-28' } }, extensions: [tasks] });
await tasked.connect(new ModernStdioTransport({
  command: bin, args: ['mcp'], env: { DUNLIN_DESKTOP: desktop }, stderr: 'inherit',
}));
let started = await tasks.callTool({ name: 'wait', arguments: { timeoutMs: 1500, intervalMs: 100 } });
assert.equal(started.kind, 'task');
const finished = await tasks.waitFor(started.task.taskId, { pollIntervalMs: 200 });
assert.equal(finished.status, 'completed');
assert.equal(finished.result.structuredContent.timedOut, true);
started = await tasks.callTool({ name: 'wait', arguments: { timeoutMs: 600000, intervalMs: 100 } });
await tasks.cancel(started.task.taskId);
assert.equal((await tasks.waitFor(started.task.taskId, { pollIntervalMs: 100 })).status, 'cancelled');
assert.equal((await tasks.callTool({ name: 'status', arguments: {} })).kind, 'result');
await tasked.close();
done('a wait as a task');

// --- Raw lines, every answer checked against the SDK's message schema.
const raw = spawn(bin, ['mcp'], { env: { ...process.env, DUNLIN_DESKTOP: desktop } });
let buffered = '';
const waiting = [];
const answers = [];
raw.stdout.on('data', (chunk) => {
  buffered += chunk;
  for (let nl; (nl = buffered.indexOf('\n')) >= 0;) {
    const message = JSON.parse(buffered.slice(0, nl));
    buffered = buffered.slice(nl + 1);
    for (const m of Array.isArray(message) ? message : [message])
      assert.ok(JSONRPCMessageSchema.safeParse(m).success, JSON.stringify(m));
    if (waiting.length) waiting.shift()(message); else answers.push(message);
  }
});
const next = () => new Promise((resolve) => answers.length ? resolve(answers.shift()) : waiting.push(resolve));
const write = (text) => raw.stdin.write(text + '\n');
const ask = async (text) => { write(text); return next(); };
const req = (id, method, params) => JSON.stringify({ jsonrpc: '2.0', id, method, params });

let a = await ask(req(1, 'tools/list'));
assert.equal(a.id, 1);
assert.equal(a.error.code, -32600);
a = await ask(req('p', 'ping'));
assert.deepEqual(a, { jsonrpc: '2.0', id: 'p', result: {} });
done('a request before initialize');

const badLines = [
  ['not JSON', 'hello {', -32700],
  ['a batch', `[${req(2, 'ping')}]`, -32600],
  ['nested too deep', '['.repeat(2000) + ']'.repeat(2000), -32600],
  ['over-long', JSON.stringify({ jsonrpc: '2.0', id: 3, method: 'ping', params: { pad: 'x'.repeat(5 << 20) } }), -32600],
];
for (const [name, line, code] of badLines) {
  a = await ask(line);
  assert.equal(a.error.code, code, name);
  assert.equal(a.id, undefined, name);
  assert.deepEqual(await ask(req(name, 'ping')), { jsonrpc: '2.0', id: name, result: {} }, name);
  done(`bad input: ${name}`);
}

a = await ask(req(4, 'initialize', { protocolVersion: '2024-11-05', capabilities: {}, clientInfo: { name: 'raw', version: '1' } }));
assert.equal(a.result.protocolVersion, '2024-11-05');
write(JSON.stringify({ jsonrpc: '2.0', method: 'notifications/initialized' }));
a = await ask(req(5, 'tools/call', { name: 'status', arguments: {} }));
assert.equal(a.result.isError, false);
assert.equal(a.result.structuredContent, undefined);  // not in that revision
assert.equal(JSON.parse(a.result.content[0].text).ok, true);
done(`negotiation down from ${LATEST_PROTOCOL_VERSION}`);

// That revision takes a batch: an array of answers, none for notifications.
a = await ask(`[${req('b1', 'ping')},{"jsonrpc":"2.0","method":"notifications/x"},${req('b2', 'tools/call', { name: 'status', arguments: {} })}]`);
assert.deepEqual(a.map((m) => m.id), ['b1', 'b2']);
assert.equal(a[1].result.isError, false);
done('a batch before 2025-06-18');

// A cancelled running wait is never answered.
write(req('w', 'tools/call', { name: 'wait', arguments: { timeoutMs: 600000, intervalMs: 100 } }));
write(req('w-ping', 'ping'));
assert.equal((await next()).id, 'w-ping');
write(JSON.stringify({ jsonrpc: '2.0', method: 'notifications/cancelled', params: { requestId: 'w' } }));
assert.equal((await ask(req('w-after', 'tools/call', { name: 'status', arguments: {} }))).id, 'w-after');
done('a cancelled running wait gets no answer');

// A slow call runs while the next waits; cancelling the waiting one drops it,
// and a ping is answered while the slow one runs.
write(req('slow', 'tools/call', { name: 'snapshot', arguments: { ocr: ['msgs', 'list', 'side'] } }));
write(req('dropped', 'tools/call', { name: 'status', arguments: {} }));
write(JSON.stringify({ jsonrpc: '2.0', method: 'notifications/cancelled', params: { requestId: 'dropped' } }));
write(req('after', 'ping'));
assert.equal((await next()).id, 'after');
assert.equal((await next()).id, 'slow');
done('a cancelled waiting request is dropped');

raw.stdin.end();
const code = await new Promise((resolve) => raw.on('exit', resolve));
assert.equal(code, 0);
assert.equal(answers.length, 0);
done('end of input ends the server');
