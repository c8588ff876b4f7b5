-- callserve in headless Neovim (0.7): call hierarchies into the quickfix
-- list, definition, references, workspace symbols, and an unsaved edit
-- that the next answer shows. Every wait is on a condition with a deadline.
-- Environment: LSP_CMD (the server's command), SRC (a source file of the
-- tree), OUT (where the lines go).
local out = {}
local function emit(s) table.insert(out, s) end
local function finish(code) vim.fn.writefile(out, os.getenv('OUT')); vim.cmd(code == 0 and 'qa!' or 'cq!') end
-- Where prepareCallHierarchy gives several items, the client asks with a
-- menu; headless, the menu would wait for ever.
vim.fn.inputlist = function() return 1 end
local ok, err = pcall(function()
  local src = os.getenv('SRC')
  vim.cmd('edit ' .. vim.fn.fnameescape(src))
  local id = vim.lsp.start_client({ name = 'callserve', cmd = vim.split(os.getenv('LSP_CMD'), ' ', { trimempty = true }),
                                    root_dir = vim.fn.fnamemodify(src, ':h'),
                                    flags = { debounce_text_changes = 0 } })
  assert(id, 'the server did not start')
  vim.lsp.buf_attach_client(0, id)
  assert(vim.wait(10000, function() local c = vim.lsp.get_client_by_id(id); return c and c.initialized end, 20),
         'never initialized')
  local client = vim.lsp.get_client_by_id(id)
  local srcwin = vim.api.nvim_get_current_win()
  local function back(line, column)
    vim.cmd('cclose'); vim.api.nvim_set_current_win(srcwin); vim.api.nvim_win_set_cursor(0, { line, column })
  end
  local function qf_of(title, line, column, f)   -- the handlers' `botright copen` moves the cursor: go back first
    back(line, column); vim.fn.setqflist({}, 'r', { items = {} }); f()
    local got = vim.wait(15000, function() return #vim.fn.getqflist() > 0 end, 20)
    emit('== ' .. title .. (got and '' or ' (timed out / empty)'))
    local lines = {}
    for _, e in ipairs(vim.fn.getqflist()) do
      table.insert(lines, string.format('%s:%d:%d: %s', vim.fn.fnamemodify(vim.fn.bufname(e.bufnr), ':t'), e.lnum, e.col,
                                        vim.trim(e.text))) end
    table.sort(lines)
    for _, l in ipairs(lines) do emit(l) end
  end
  local function raw_calls(method, line, column)
    back(line, column)
    local params = vim.lsp.util.make_position_params()
    local res = client.request_sync('textDocument/prepareCallHierarchy', params, 15000, 0)
    local item = res and res.result and res.result[1]
    emit('== ' .. method .. ' of ' .. (item and item.name or 'nil'))
    if not item then return end
    local r = client.request_sync(method, { item = item }, 15000, 0)
    for _, call in ipairs((r and r.result) or {}) do
      local peer = call.from or call.to
      for _, rg in ipairs(call.fromRanges) do   -- fromRanges lie in the caller's file
        emit(string.format('  %s %s:%d:%d', peer.name, vim.fn.fnamemodify(vim.uri_to_fname(call.from and peer.uri or item.uri), ':t'),
                           rg.start.line + 1, rg.start.character + 1)) end
    end
  end
  -- main.c: 2 defines add, 3 twice (its call of add at column 27), 4 main.
  qf_of('incoming calls of add', 2, 4, vim.lsp.buf.incoming_calls)
  qf_of('references of add', 2, 4, function() vim.lsp.buf.references({ includeDeclaration = false }) end)
  qf_of('workspace symbols for "in"', 2, 4, function() vim.lsp.buf.workspace_symbol('in') end)
  raw_calls('callHierarchy/outgoingCalls', 3, 4)
  raw_calls('callHierarchy/incomingCalls', 3, 4)
  back(3, 27)
  vim.lsp.buf.definition()
  local moved = vim.wait(15000, function() return vim.api.nvim_win_get_cursor(0)[1] == 2 end, 20)
  local cursor = vim.api.nvim_win_get_cursor(0)
  emit(string.format('== definition of add: line %d column %d%s', cursor[1], cursor[2], moved and '' or ' (did not move)'))
  -- A call of info, which two files define: the client's menu sends the
  -- index of an item instead of the item, which is no item.
  back(4, 17)
  local both = client.request_sync('textDocument/prepareCallHierarchy', vim.lsp.util.make_position_params(), 15000, 0)
  emit('== items at info: ' .. #((both and both.result) or {}))
  local index = client.request_sync('callHierarchy/incomingCalls', { item = 1 }, 15000, 0)
  emit('== the index of an item: error ' .. tostring(index and index.err and index.err.code))
  -- An edit in the buffer, not saved: the next answer shows it.
  vim.api.nvim_buf_set_lines(0, -1, -1, false, { 'int more(void) { return add(0, 0); }' })
  qf_of('incoming calls of add after an unsaved edit', 2, 4, vim.lsp.buf.incoming_calls)
  vim.lsp.stop_client(id)
  assert(vim.wait(5000, function() return vim.lsp.client_is_stopped(id) end, 20), 'the server did not stop')
end)
if not ok then emit('ERROR: ' .. tostring(err)); finish(1) else finish(0) end
