set client_min_messages = warning;
-- The chat of a board, with reactions. Safe to run again.

create table if not exists public.planner_board_chat (
  id uuid primary key default gen_random_uuid(),
  board_id uuid not null references public.planner_boards(id) on delete cascade,
  organization_id uuid references public.organizations(id) on delete cascade,
  user_id uuid not null default auth.uid() references auth.users(id) on delete cascade,
  body_text text not null default '',
  message_type text not null default 'text',
  related_card_id uuid references public.planner_cards(id) on delete set null,
  parent_message_id uuid references public.planner_board_chat(id) on delete cascade,
  approval_status text check (approval_status in ('pending', 'approved', 'rejected')),
  approval_resolver_id uuid,
  approval_resolved_at timestamptz,
  approval_note text,
  edited_at timestamptz,
  deleted_at timestamptz,
  pinned_at timestamptz,
  pinned_by_user_id uuid,
  created_at timestamptz not null default now()
);
create index if not exists planner_board_chat_board on public.planner_board_chat (board_id, created_at);

-- The rich-text body beside the plain text: a JSON array of paragraph nodes.
alter table public.planner_board_chat add column if not exists body jsonb not null default '[]'::jsonb;
alter table public.planner_board_chat drop constraint if exists planner_board_chat_body_is_array;
alter table public.planner_board_chat add constraint planner_board_chat_body_is_array
  check (jsonb_typeof(body) = 'array');
alter table public.planner_board_chat drop constraint if exists planner_board_chat_message_type_check;
alter table public.planner_board_chat add constraint planner_board_chat_message_type_check
  check (message_type in ('text', 'approval_request'));

-- A reaction is one person's emoji on one message: that triple is the key, so adding the same
-- reaction twice merges instead of failing. The id names the row in change notices.
create table if not exists public.planner_board_chat_reactions (
  message_id uuid not null references public.planner_board_chat(id) on delete cascade,
  user_id uuid not null default auth.uid() references auth.users(id) on delete cascade,
  emoji text not null,
  id uuid not null unique default gen_random_uuid(),
  board_id uuid not null references public.planner_boards(id) on delete cascade,
  created_at timestamptz not null default now(),
  primary key (message_id, user_id, emoji)
);

-- Clients name the message only; the board comes from it.
create or replace function public.planner_board_chat_reactions_follow_message() returns trigger
language plpgsql security definer set search_path = public as $$
begin
  select m.board_id into new.board_id from public.planner_board_chat m where m.id = new.message_id;
  return new;
end $$;
drop trigger if exists planner_board_chat_reactions_follow_message on public.planner_board_chat_reactions;
create trigger planner_board_chat_reactions_follow_message before insert or update of message_id, board_id
  on public.planner_board_chat_reactions for each row execute function public.planner_board_chat_reactions_follow_message();

-- A chat message lives in its board's workspace: a new message that names none gets the board's,
-- one that names another is refused by the insert policy.
create or replace function public.planner_board_chat_follow_board() returns trigger
language plpgsql security definer set search_path = public as $$
begin
  if tg_op = 'UPDATE' or new.organization_id is null then
    select b.organization_id into new.organization_id from public.planner_boards b where b.id = new.board_id;
  end if;
  return new;
end $$;

-- The workspace a board belongs to, for the insert policy.
create or replace function public.board_organization_id(board uuid) returns uuid
language sql stable security definer set search_path = public as $$
  select b.organization_id from public.planner_boards b where b.id = board
$$;
drop trigger if exists planner_board_chat_follow_board on public.planner_board_chat;
create trigger planner_board_chat_follow_board before insert or update of board_id, organization_id
  on public.planner_board_chat for each row execute function public.planner_board_chat_follow_board();

-- An approval request starts pending and is decided only through resolve_chat_approval; a message
-- keeps its author, and only the author changes it, except for pinning, which every reader of the
-- board may do and which names whoever pinned, and for deleting, which the workspace's owner and
-- admins may do to any message.
create or replace function public.planner_board_chat_guard() returns trigger
language plpgsql as $$
begin
  -- A reply belongs to its thread's board: a parent on another board (or one the caller cannot
  -- read) is refused.
  if new.parent_message_id is not null
     and (tg_op = 'INSERT' or (new.parent_message_id, new.board_id) is distinct from (old.parent_message_id, old.board_id))
     and not exists (select 1 from public.planner_board_chat p
                     where p.id = new.parent_message_id and p.board_id = new.board_id) then
    raise exception 'a reply belongs to its thread''s board' using errcode = '23514';
  end if;
  if not public.is_request_role() then
    return new;
  end if;
  if tg_op = 'INSERT' then
    if new.approval_status is distinct from (case when new.message_type = 'approval_request' then 'pending' end)
       and new.approval_status is not null then
      raise exception 'an approval request starts pending' using errcode = '42501';
    end if;
    if new.approval_resolver_id is not null or new.approval_resolved_at is not null then
      raise exception 'approvals are decided through resolve_chat_approval' using errcode = '42501';
    end if;
    return new;
  end if;
  if new.user_id is distinct from old.user_id then
    raise exception 'a message keeps its author' using errcode = '42501';
  end if;
  if old.user_id is distinct from (select auth.uid())
     and to_jsonb(new) - 'pinned_at' - 'pinned_by_user_id' is distinct from to_jsonb(old) - 'pinned_at' - 'pinned_by_user_id'
     and not (old.deleted_at is null and new.deleted_at is not null
              and old.organization_id is not null and public.can_manage_org(old.organization_id)
              and to_jsonb(new) - 'pinned_at' - 'pinned_by_user_id' - 'deleted_at'
                  = to_jsonb(old) - 'pinned_at' - 'pinned_by_user_id' - 'deleted_at') then
    raise exception 'only its author changes a message' using errcode = '42501';
  end if;
  if new.pinned_at is distinct from old.pinned_at then
    new.pinned_by_user_id := case when new.pinned_at is null then null else (select auth.uid()) end;
  else
    new.pinned_by_user_id := old.pinned_by_user_id;
  end if;
  if (new.message_type, new.approval_status, new.approval_resolver_id, new.approval_resolved_at, new.approval_note)
     is distinct from
     (old.message_type, old.approval_status, old.approval_resolver_id, old.approval_resolved_at, old.approval_note) then
    raise exception 'approvals are decided through resolve_chat_approval' using errcode = '42501';
  end if;
  return new;
end $$;
drop trigger if exists planner_board_chat_guard on public.planner_board_chat;
create trigger planner_board_chat_guard before insert or update on public.planner_board_chat
  for each row execute function public.planner_board_chat_guard();

-- Chat deletes are soft: a message someone has answered stays as its thread's root, marked deleted,
-- so that a caller's hard delete of it does not take everyone's replies with it.
create or replace function public.planner_board_chat_keep_threads() returns trigger
language plpgsql as $$
begin
  if public.is_request_role()
     and exists (select 1 from public.planner_board_chat r where r.parent_message_id = old.id) then
    update public.planner_board_chat set deleted_at = coalesce(deleted_at, now()) where id = old.id;
    return null;
  end if;
  return old;
end $$;
drop trigger if exists planner_board_chat_keep_threads on public.planner_board_chat;
create trigger planner_board_chat_keep_threads before delete on public.planner_board_chat
  for each row execute function public.planner_board_chat_keep_threads();

-- Decides an approval request (or puts it back to pending). Members of the board's workspace decide
-- others' requests; nobody decides their own, and a personal board has nobody else to ask.
create or replace function public.resolve_chat_approval(p_message_id uuid, p_status text, p_note text default null)
returns public.planner_board_chat
language plpgsql security definer set search_path = public as $$
declare
  caller uuid := auth.uid();
  message public.planner_board_chat;
begin
  if caller is null then
    raise exception 'not signed in' using errcode = '42501';
  end if;
  if p_status is null or p_status not in ('pending', 'approved', 'rejected') then
    raise exception 'unknown approval status' using errcode = '22023';
  end if;
  select * into message from public.planner_board_chat where id = p_message_id for update;
  if not found or message.deleted_at is not null or message.message_type is distinct from 'approval_request' then
    raise exception 'no such approval request' using errcode = 'P0002';
  end if;
  if message.organization_id is null or not public.is_org_member(message.organization_id) then
    raise exception 'only workspace members can resolve this request' using errcode = '42501';
  end if;
  if message.user_id = caller then
    raise exception 'you cannot resolve your own request' using errcode = '42501';
  end if;
  update public.planner_board_chat
     set approval_status = p_status,
         approval_resolver_id = case when p_status = 'pending' then null else caller end,
         approval_resolved_at = case when p_status = 'pending' then null else now() end,
         approval_note = p_note
   where id = p_message_id
  returning * into message;
  return message;
end $$;

-- Everyone who can see the board may talk in its chat, as themselves and in the board's workspace,
-- and pin messages, viewers included; authors edit and delete their own, and the workspace's owner
-- and admins delete any.
alter table public.planner_board_chat enable row level security;
drop policy if exists planner_board_chat_select on public.planner_board_chat;
create policy planner_board_chat_select on public.planner_board_chat for select to authenticated
  using (public.can_read_board(board_id));
drop policy if exists planner_board_chat_insert on public.planner_board_chat;
create policy planner_board_chat_insert on public.planner_board_chat for insert to authenticated
  with check (user_id = (select auth.uid()) and public.can_read_board(board_id)
              and organization_id is not distinct from public.board_organization_id(board_id));
drop policy if exists planner_board_chat_update on public.planner_board_chat;
create policy planner_board_chat_update on public.planner_board_chat for update to authenticated
  using (public.can_read_board(board_id)) with check (public.can_read_board(board_id));
drop policy if exists planner_board_chat_delete on public.planner_board_chat;
create policy planner_board_chat_delete on public.planner_board_chat for delete to authenticated
  using (user_id = (select auth.uid())
         or (organization_id is not null and public.can_manage_org(organization_id)));

alter table public.planner_board_chat_reactions enable row level security;
drop policy if exists planner_board_chat_reactions_select on public.planner_board_chat_reactions;
create policy planner_board_chat_reactions_select on public.planner_board_chat_reactions for select to authenticated
  using (public.can_read_board(board_id));
drop policy if exists planner_board_chat_reactions_insert on public.planner_board_chat_reactions;
create policy planner_board_chat_reactions_insert on public.planner_board_chat_reactions for insert to authenticated
  with check (user_id = (select auth.uid()) and public.can_read_board(board_id));
-- Adding a reaction again merges into the stored row, which needs the right to update it.
drop policy if exists planner_board_chat_reactions_update on public.planner_board_chat_reactions;
create policy planner_board_chat_reactions_update on public.planner_board_chat_reactions for update to authenticated
  using (user_id = (select auth.uid()) and public.can_read_board(board_id))
  with check (user_id = (select auth.uid()) and public.can_read_board(board_id));
drop policy if exists planner_board_chat_reactions_delete on public.planner_board_chat_reactions;
create policy planner_board_chat_reactions_delete on public.planner_board_chat_reactions for delete to authenticated
  using (user_id = (select auth.uid()));

select public.use_realtime('planner_board_chat', 'board_id', 'organization_id');
select public.use_realtime('planner_board_chat_reactions', 'board_id', 'message_id');
